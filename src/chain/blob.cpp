/*
 * Packs up to 130,044 bytes into a blob and takes them out again. Both directions go through a
 * plain buffer, four bytes of header and then the data padded with zeroes, and convert it round by
 * round, 127 plain bytes to 128 packed ones. Apart from the top bits of the first element, reading
 * accepts just the form that writing yields.
 */
#include "chain/blob.h"

namespace cv::chain {
namespace {

constexpr size_t kElementSize = 32;
constexpr size_t kPackedRound = 4 * kElementSize;
constexpr size_t kPlainRound = kPackedRound - 1;
constexpr size_t kHeaderSize = 4;
constexpr uint32_t kLengthMask = 0xFFFFFF;

// The sizes meet exactly: 1024 * 128 is 131,072, the whole blob, and 1024 * 127 is 130,048, the
// header plus the largest data.
static_assert(Rounds * kPackedRound == BlobSize);
static_assert(Rounds * kPlainRound == kHeaderSize + MaxBlobDataSize);

// Rounds up, header included. Empty data still takes one round; 123 bytes fill it exactly and 124
// need a second.
size_t RoundsFor(size_t data_size) {
  return (kHeaderSize + data_size + kPlainRound - 1) / kPlainRound;
}

/// Shifting a round by one byte puts all of it in place but x, y and z, which land on the first
/// bytes of the last three elements. They are spread over all four first bytes, six bits in each.
void PackRound(const uint8_t* plain, uint8_t* packed) {
  std::copy_n(plain, kPlainRound, packed + 1);
  const uint8_t x = packed[kElementSize];
  const uint8_t y = packed[2 * kElementSize];
  const uint8_t z = packed[3 * kElementSize];

  // For x = 0xC5 the first element gets 0x05 and the second gets 0x30, next to the low half of y.
  // The high half of y goes to the fourth.
  packed[0] = x & 0x3F;
  packed[kElementSize] = (y & 0x0F) | (x & 0xC0) >> 2;
  packed[2 * kElementSize] = z & 0x3F;
  packed[3 * kElementSize] = (z & 0xC0) >> 2 | y >> 4;
}

void UnpackRound(const uint8_t* packed, uint8_t* plain) {
  std::copy_n(packed + 1, kPlainRound, plain);
  const auto first = [&](size_t element) { return packed[element * kElementSize]; };

  plain[kElementSize - 1] = (first(0) & 0x3F) | (first(1) & 0x30) << 2;
  plain[2 * kElementSize - 1] = (first(1) & 0x0F) | (first(3) & 0x0F) << 4;
  plain[3 * kElementSize - 1] = (first(2) & 0x3F) | (first(3) & 0x30) << 2;
}

}  // namespace

Result<Blob> Blob::UnmarshalText(std::string_view text) {
  Blob blob;
  CV_TRY(hex::UnmarshalFixedText("Blob", text, blob));
  return blob;
}

std::string Blob::TerminalString() const {
  const ByteView bytes = *this;
  return Bytes2Hex(bytes.first(3)) + ".." + Bytes2Hex(bytes.last(3));
}

Status Blob::FromData(ByteView data) {
  if (data.size() > MaxBlobDataSize) {
    return Errorf("{}: len={}", ErrBlobInputTooLarge, data.size());
  }

  const size_t rounds = RoundsFor(data.size());
  Bytes plain;
  // The version takes the top byte and the size the lower three, which the limit above keeps from
  // spilling into it.
  AppendBigEndian<uint32_t>(plain, EncodingVersion << 24 | data.size());
  Append(plain, data);
  plain.resize(rounds * kPlainRound);

  // The data is already copied, so it may be a view of this very blob. Clearing zeroes the rounds
  // after the last one written, which ToData insists on.
  Clear();
  for (size_t round = 0; round < rounds; ++round) {
    PackRound(&plain[round * kPlainRound], &(*this)[round * kPackedRound]);
  }
  return {};
}

Result<Bytes> Blob::ToData() const {
  const ByteView packed = *this;
  if (packed[VersionOffset] != EncodingVersion) {
    return Errorf("{}: expected version {}, got {}", ErrBlobInvalidEncodingVersion, EncodingVersion,
                  packed[VersionOffset]);
  }
  const size_t length = LoadBigEndian<uint32_t>(&packed[VersionOffset]) & kLengthMask;
  // The field can hold up to 0xFFFFFF, so without this check the loops below would run past the
  // blob's end.
  if (length > MaxBlobDataSize) {
    return Errorf("{}: got {}", ErrBlobInvalidLength, length);
  }

  // The format ignores the top bits of the very first element.
  const size_t rounds = RoundsFor(length);
  const size_t used = rounds * kPackedRound;
  for (size_t offset = kElementSize; offset < used; offset += kElementSize) {
    if (packed[offset] > 0x3F) {
      return Errorf("{}: field element: {}", ErrBlobInvalidFieldElement, offset);
    }
  }

  Bytes plain(rounds * kPlainRound);
  for (size_t round = 0; round < rounds; ++round) {
    UnpackRound(&packed[round * kPackedRound], &plain[round * kPlainRound]);
  }

  const ByteView data = ByteView(plain).subspan(kHeaderSize);
  if (!TrimLeftZeroes(data.subspan(length)).empty()) {
    return Errorf("fe={}: {}", data.size() / kElementSize, ErrBlobExtraneousDataFieldElement);
  }
  if (const ByteView rest = TrimLeftZeroes(packed.subspan(used)); !rest.empty()) {
    return Errorf("pos={}: {}", BlobSize - rest.size(), ErrBlobExtraneousData);
  }
  return CopyBytes(data.first(length));
}

}  // namespace cv::chain
