#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/big_int.h"
#include "base/result.h"

namespace cv {

/// An immutable, finite binary floating-point number with at least 64 bits of precision.
class BigFloat {
 public:
  BigFloat() : BigFloat(Quotient(0, 1)) {}

  /// Rounds to nearest even, keeping as many bits as `dividend` has. `divisor` is not zero.
  static BigFloat Quotient(const BigInt& dividend, uint64_t divisor);

  /// Reads a whole text as a decimal number, or as one with the prefix "0x" or "0b".
  static Result<BigFloat> UnmarshalText(std::string_view text);

  /// The fewest digits that read back as this value, laid out as by "%g": "1.5", "2e-06".
  std::string String() const;
  std::string MarshalText() const { return String(); }

  bool operator==(const BigFloat& other) const;

 private:
  class Number;

  explicit BigFloat(std::shared_ptr<const Number> number) : number_(std::move(number)) {}

  std::shared_ptr<const Number> number_;
};

}  // namespace cv
