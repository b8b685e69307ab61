/*
 * Fills and queries a log filter in which an item sets up to three bits, picked by its Keccak-256
 * hash. Adding and testing share that choice, so an item once added is found.
 */
#include "chain/bloom.h"

#include "base/keccak.h"

namespace cv::chain {
namespace {

struct Bit {
  size_t Byte = 0;
  uint8_t Mask = 0;
};

std::array<Bit, 3> BitsOf(ByteView data) {
  const Hash digest = Keccak256(data);
  std::array<Bit, 3> bits;
  for (size_t i = 0; i < bits.size(); ++i) {
    // Bit 0 is the lowest bit of the last byte. The pair 0x0809 is 2057, modulo 2048 bit 9, which
    // is byte 254 with mask 0x02.
    const size_t bit = LoadBigEndian<uint16_t>(&digest[2 * i]) % BloomBitLength;
    bits[i] = {BloomByteLength - 1 - bit / 8, static_cast<uint8_t>(1 << bit % 8)};
  }
  return bits;
}

}  // namespace

Result<Bloom> Bloom::UnmarshalText(std::string_view text) {
  Bloom bloom;
  CV_TRY(hex::UnmarshalFixedText("Bloom", text, bloom));
  return bloom;
}

void Bloom::Add(ByteView data) {
  for (const Bit bit : BitsOf(data)) {
    (*this)[bit.Byte] |= bit.Mask;
  }
}

bool Bloom::Test(ByteView data) const {
  return std::ranges::all_of(BitsOf(data),
                             [&](Bit bit) { return ((*this)[bit.Byte] & bit.Mask) != 0; });
}

void Bloom::SetBytes(ByteView bytes) {
  if (bytes.size() > size()) {
    Panic(fmt::format("bloom bytes too big {} {}", size(), bytes.size()));
  }
  FixedBytes::SetBytes(bytes);
}

}  // namespace cv::chain
