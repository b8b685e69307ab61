/*
 * Turns the text of cheatcode arguments and variables into typed values, with one specialization
 * of `ParseText` for each type. Both integer types first go through `ParseLiteral`, which sets no
 * range, and then apply their own bounds. Addresses, hashes and bytes are left to the decoders of
 * those types.
 */
#include "script/cheatcodes/text.h"

#include "base/integer_literal.h"
#include "base/text.h"

namespace cv::script {
namespace {

constexpr size_t kWordBits = 256;

Result<BigInt> ParseLiteral(std::string_view text) {
  if (std::optional<BigInt> value = ParseIntegerLiteral(text, Underscores::kAllowed)) {
    return *std::move(value);
  }
  return Errorf("cannot unmarshal {} into an integer", Quote(text));
}

}  // namespace

template <>
Result<bool> ParseText(std::string_view text) {
  const std::string word = ToLower(text);
  if (word == "true" || word == "1") {
    return true;
  }
  if (word == "false" || word == "0") {
    return false;
  }
  return Errorf("failed parsing {} as type `bool`", Quote(text));
}

template <>
Result<BigInt> ParseText(std::string_view text) {
  BigInt value = CV_TRY(ParseLiteral(text));
  // The largest uint256, 2^256 - 1, has 256 bits and passes, while 2^256 has 257 and is refused.
  if (value.BitLen() > kWordBits) {
    return Errorf("value {} is not a uint256, got {} bits", value, value.BitLen());
  }
  if (value.Sign() < 0) {
    return Errorf("value {} is not a uint256, it has a negative sign", value);
  }
  return value;
}

template <>
Result<ABIInt256> ParseText(std::string_view text) {
  BigInt value = CV_TRY(ParseLiteral(text));
  const BigInt limit = BigInt(1) << (kWordBits - 1);
  // The range is lopsided, as in two's complement: -2^255 is accepted, but 2^255 is not, so 2^255
  // - 1 is the largest value.
  if (value < -limit || value >= limit) {
    return Errorf("input {} out of int256 bounds", Quote(text));
  }
  return ABIInt256(std::move(value));
}

template <>
Result<Address> ParseText(std::string_view text) {
  return Address::UnmarshalText(text);
}

template <>
Result<Hash> ParseText(std::string_view text) {
  return Hash::UnmarshalText(text);
}

template <>
Result<std::string> ParseText(std::string_view text) {
  return std::string(text);
}

template <>
Result<Bytes> ParseText(std::string_view text) {
  return hex::Decode(text);
}

}  // namespace cv::script
