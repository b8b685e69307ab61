/*
 * Defines the parts of `U256` that lean on `BigInt`, long division or a padded buffer.
 */
#include "base/u256.h"

#include "base/big_int.h"
#include "base/long_division.h"

namespace cv {

U256 U256::FromBytes(ByteView bytes) {
  std::array<uint8_t, 32> padded{};
  // Aligned right, with zeros in front: the bytes 01 02 give 0x0102 = 258.
  std::ranges::copy_backward(bytes.last(std::min(bytes.size(), padded.size())), padded.end());
  return Load(padded.data());
}

std::string U256::String() const { return BigInt(*this).String(); }

U256 operator/(const U256& a, const U256& b) {
  if (b.IsZero()) {
    return {};
  }
  U256 quotient = a;
  // Replaces the words with the quotient and returns the remainder, which `operator%` uses
  // instead.
  LongDivide(std::span(quotient.words_), b);
  return quotient;
}

U256 operator%(const U256& a, const U256& b) {
  U256 quotient = a;
  return b.IsZero() ? U256() : LongDivide(std::span(quotient.words_), b);
}

}  // namespace cv
