/*
 * Compares LongDivide with BigInt arithmetic on random numbers of up to eight words and divisors
 * of up to four. The fixed seed makes a failure repeatable.
 */
#include "base/long_division.h"

#include <random>

#include "base/big_int.h"
#include "support/matchers.h"

namespace cv {
namespace {

/// Of any length, and rich in the words at which carries and estimates go wrong.
template <size_t N>
std::array<uint64_t, N> Awkward(std::mt19937_64& random) {
  constexpr uint64_t kTop = uint64_t{1} << 63;
  std::array<uint64_t, N> words{};
  // Between one and N low words are filled and the rest stay zero, which varies the length.
  std::generate_n(words.begin(), 1 + random() % N, [&] {
    const uint64_t choices[] = {0, 1, kTop - 1, kTop, kTop + 1, ~1UL, ~0UL, random(), random()};
    return choices[random() % std::size(choices)];
  });
  return words;
}

BigInt ToBig(std::span<const uint64_t> words) {
  // Words run from lowest to highest, so {5, 1} is 2^64 + 5.
  return words.empty() ? 0 : (ToBig(words.subspan(1)) << 64) + words[0];
}

TEST(LongDivide, AgreesWithGMPOnAwkwardWords) {
  std::mt19937_64 random(2);
  for (int i = 0; i < 50'000; ++i) {
    std::array<uint64_t, 8> number = Awkward<8>(random);
    // At least 1, because the words may all come out as zero.
    const U256 divisor = std::max<U256>(std::bit_cast<U256>(Awkward<4>(random)), 1);
    // Taken first, since the division returns the remainder and overwrites number with the
    // quotient.
    const BigInt whole = ToBig(number);

    ASSERT_EQ(BigInt(LongDivide(std::span(number), divisor)), whole % BigInt(divisor));
    ASSERT_EQ(ToBig(number), whole / BigInt(divisor));
  }
}

}  // namespace
}  // namespace cv
