/*
 * Wraps MPFR numbers for exact input checks and short decimal output. Values are shared as
 * pointers to const numbers, which are filled in before a `BigFloat` takes them.
 */
#include "base/big_float.h"

#include <cctype>

#include <mpfr.h>

#include "base/text.h"

namespace cv {
namespace {

constexpr size_t kMinPrecision = 64;

/// Lays out the number whose first digit stands for ten to the power of `exponent`.
std::string LayOut(std::string digits, int64_t exponent) {
  // The bounds of "%g" at its default precision: 0.0001 and 123456 are written out, while 0.00001
  // becomes "1e-05".
  const bool scientific = exponent < -4 || exponent >= 6;
  if (!scientific && exponent < 0) {
    // Digits "5" with exponent -3 get two zeros and become "0.005".
    return "0." + std::string(-exponent - 1, '0') + digits;
  }

  // The count of digits before the point. "15" with exponent 0 becomes "1.5", and "12" with
  // exponent 3 is filled up to "1200".
  const size_t point = scientific ? 1 : exponent + 1;
  if (digits.size() > point) {
    digits.insert(point, ".");
  } else {
    digits.resize(point, '0');
  }
  return scientific ? fmt::format("{}e{:+03}", digits, exponent) : digits;
}

}  // namespace

// Owns one MPFR value. Copying is ruled out because two owners would clear the same memory.
class BigFloat::Number {
 public:
  explicit Number(size_t precision) { mpfr_init2(Value, static_cast<mpfr_prec_t>(precision)); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;
  ~Number() { mpfr_clear(Value); }

  mpfr_t Value;
};

BigFloat BigFloat::Quotient(const BigInt& dividend, uint64_t divisor) {
  // With as many bits as the dividend, the conversion is exact and just the division rounds.
  auto number = std::make_shared<Number>(std::max(kMinPrecision, dividend.BitLen()));
  mpfr_set_z(number->Value, dividend.Native(), MPFR_RNDN);
  mpfr_div_ui(number->Value, number->Value, divisor, MPFR_RNDN);
  return BigFloat(std::move(number));
}

Result<BigFloat> BigFloat::UnmarshalText(std::string_view text) {
  const std::string terminated(text);
  auto number = std::make_shared<Number>(kMinPrecision);
  char* end = nullptr;
  // Base 0 lets MPFR recognise the prefixes. It also skips leading white space, stops at the first
  // odd character and accepts NaN and infinity, so the test below rules out each of these.
  mpfr_strtofr(number->Value, terminated.c_str(), &end, 0, MPFR_RNDN);

  if (text.empty() || std::isspace(static_cast<uint8_t>(text[0])) != 0 ||
      end != terminated.c_str() + text.size() || mpfr_number_p(number->Value) == 0) {
    return Errorf("invalid number {}", Quote(text));
  }
  return BigFloat(std::move(number));
}

std::string BigFloat::String() const {
  if (mpfr_sgn(number_->Value) == 0) {
    return "0";
  }
  const size_t precision = mpfr_get_prec(number_->Value);
  Number magnitude(precision);
  mpfr_abs(magnitude.Value, number_->Value, MPFR_RNDN);

  Number read_back(precision);
  // Tries one digit more each time until the text reads back as the same value at the same
  // precision. The loop ends because enough digits identify any binary value.
  for (size_t count = 1;; ++count) {
    std::string digits(count + 8, '\0');  // MPFR wants room for a sign and for special values.
    mpfr_exp_t exponent = 0;
    mpfr_get_str(digits.data(), &exponent, 10, count, magnitude.Value, MPFR_RNDN);
    digits.resize(count);

    mpfr_set_str(read_back.Value, fmt::format("0.{}e{}", digits, exponent).c_str(), 10, MPFR_RNDN);
    if (mpfr_equal_p(read_back.Value, magnitude.Value) != 0) {
      // MPFR puts the point before the first digit: 1.5 comes as "15" with exponent 1. `LayOut`
      // counts from the first digit itself, hence the minus one.
      return (mpfr_sgn(number_->Value) < 0 ? "-" : "") + LayOut(std::move(digits), exponent - 1);
    }
  }
}

bool BigFloat::operator==(const BigFloat& other) const {
  return mpfr_equal_p(number_->Value, other.number_->Value) != 0;
}

}  // namespace cv
