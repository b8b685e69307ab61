#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>

#include "base/bytes.h"
#include "base/result.h"

namespace cv {

/// Fills a buffer with random bytes. Tests put a predictable one in its place.
using RandomSource = std::function<Status(ByteSpan)>;

/// The operating system's cryptographic generator.
Status SystemRandom(ByteSpan out);

/// A fast generator for draws that need no secrecy and are too many for a source each, such as
/// the choices of a sample, and for the shaped draws of `<random>`. Keys, salts and identifiers
/// take their bytes from a `RandomSource` itself.
class FastRandom {
 public:
  using result_type = uint64_t;

  /// Seeded from `source`.
  static Result<FastRandom> From(const RandomSource& source);

  /// The same seed gives the same numbers.
  explicit FastRandom(uint64_t seed);

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return UINT64_MAX; }

  /// Inline, as a sample draws one for each update.
  result_type operator()() {
    const uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
    const uint64_t shifted = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= shifted;
    state_[3] = std::rotl(state_[3], 45);
    return result;
  }

 private:
  std::array<uint64_t, 4> state_;
};

}  // namespace cv
