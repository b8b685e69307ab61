/*
 * Hashes a byte stream with the 1600-bit Keccak permutation. `Write` XORs input into the front 136
 * bytes of the state and permutes whenever these are full; `Finish` pads the last block, permutes
 * once more and reads the digest from the first lanes. The constant tables are computed at compile
 * time, and the rounds use BMI instructions where the processor has them.
 */
#include "base/keccak.h"

#include <bit>
#include <utility>

namespace cv {
namespace {

using Lanes = std::array<uint64_t, 25>;

constexpr size_t kRate = 136;

/// The round constants of FIPS 202, from its shift register.
constexpr auto kRoundConstants = [] {
  std::array<uint64_t, 24> constants{};
  uint8_t shift_register = 1;
  for (uint64_t& constant : constants) {
    for (int bit = 0; bit < 7; ++bit) {
      // Seven register bits land at positions 0, 1, 3, 7, 15, 31 and 63. The register starts as 1,
      // so the first constant is 1.
      constant |= uint64_t{shift_register & 1U} << ((1 << bit) - 1);
      shift_register = static_cast<uint8_t>(shift_register << 1 ^ (shift_register >> 7) * 0x71);
    }
  }
  return constants;
}();

/// How far the rho step rotates each lane.
constexpr auto kRotations = [] {
  std::array<int, 25> rotations{};
  for (int step = 0, x = 1, y = 0; step < 24; ++step) {
    // Step 0 sets lane 1 to 1, step 1 lane 10 to 3, step 2 lane 7 to 6. Lane 0 is not visited and
    // keeps 0.
    rotations[x + 5 * y] = (step + 1) * (step + 2) / 2 % 64;
    x = std::exchange(y, (2 * x + 3 * y) % 5);
  }
  return rotations;
}();

/// One round, a row of the output at a time, so that few values are live at once. Unrolling turns
/// every index and rotation into a constant.
[[gnu::always_inline]] inline void Round(const Lanes& in, Lanes& out, uint64_t constant) {
  uint64_t parity[5];
#pragma GCC unroll 5
  for (int x = 0; x < 5; ++x) {
    parity[x] = in[x] ^ in[x + 5] ^ in[x + 10] ^ in[x + 15] ^ in[x + 20];
  }

  uint64_t theta[5];
#pragma GCC unroll 5
  for (int x = 0; x < 5; ++x) {
    theta[x] = parity[(x + 4) % 5] ^ std::rotl(parity[(x + 1) % 5], 1);
  }

#pragma GCC unroll 5
  for (int y = 0; y < 5; ++y) {
    uint64_t row[5];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) {
      const int column = (x + 3 * y) % 5;
      // Fetches the lane that moves to this place: for `y` = 1 and `x` = 1 the column is 4, hence
      // lane 9. Later rows still read `in`, so `out` must be another array.
      row[x] = std::rotl(in[column + 5 * x] ^ theta[column], kRotations[column + 5 * x]);
    }
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) {
      out[x + 5 * y] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
  }
  out[0] ^= constant;
}

[[gnu::always_inline]] inline void AllRounds(Lanes& lanes) {
  Lanes even = lanes;
  Lanes odd;
  // Rounds go in pairs, so that the result ends up in `even` without copying between rounds.
  for (size_t round = 0; round < kRoundConstants.size(); round += 2) {
    Round(even, odd, kRoundConstants[round]);
    Round(odd, even, kRoundConstants[round + 1]);
  }
  lanes = even;
}

#ifdef __x86_64__
/// ANDN and RORX save a fifth of the instructions.
[[gnu::target("bmi,bmi2")]] void PermuteWithBMI(Lanes& lanes) { AllRounds(lanes); }
#endif

void Permute(Lanes& lanes) {
#ifdef __x86_64__
  // Checked at run time, since these instructions fault on a processor that lacks them.
  if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
    PermuteWithBMI(lanes);
    return;
  }
#endif
  AllRounds(lanes);
}

void Absorb(uint8_t* state, ByteView data) {
  size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {
    const auto word = LoadLittleEndian<uint64_t>(data.data() + i);
    StoreLittleEndian(state + i, LoadLittleEndian<uint64_t>(state + i) ^ word);
  }
  for (; i < data.size(); ++i) {
    state[i] ^= data[i];
  }
}

}  // namespace

KeccakState& KeccakState::Write(ByteView data) {
  auto* state = reinterpret_cast<uint8_t*>(lanes_.data());
  // A block that is exactly full is permuted at once, so `filled_` stays below 136 between calls
  // and `Finish` has room to pad. With 100 bytes held and 200 arriving, 36 and then 136 are
  // absorbed, and 28 remain.
  while (data.size() >= kRate - filled_) {
    Absorb(state + filled_, data.first(kRate - filled_));
    Permute(lanes_);
    data = data.subspan(kRate - std::exchange(filled_, 0));
  }
  Absorb(state + filled_, data);
  filled_ += data.size();
  return *this;
}

Hash KeccakState::Finish() {
  // Padding begins right after the data and ends in the block's last byte. With 135 bytes held,
  // both marks fall into that byte, which gets 0x81.
  lanes_[filled_ / 8] ^= uint64_t{0x01} << (filled_ % 8 * 8);
  lanes_[kRate / 8 - 1] ^= uint64_t{0x80} << 56;
  Permute(lanes_);

  Hash digest;
  std::memcpy(digest.data(), lanes_.data(), Hash::size());
  *this = {};
  return digest;
}

}  // namespace cv
