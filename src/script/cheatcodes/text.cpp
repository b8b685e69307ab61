#include "script/cheatcodes/text.h"

#include "base/text.h"

namespace cv::script {
namespace {

constexpr size_t kWordBits = 256;

/// Takes the base prefix off a literal in lower case, and tells the base.
int TakeBase(std::string_view& literal) {
  constexpr std::pair<std::string_view, int> kPrefixes[] = {
      {"0x", 16}, {"0b", 2}, {"0o", 8}, {"0", 8}};

  for (const auto& [prefix, base] : kPrefixes) {
    if (literal.starts_with(prefix) && literal != "0") {
      literal.remove_prefix(prefix.size());
      return base;
    }
  }
  return 10;
}

Result<BigInt> ParseLiteral(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::string lowered = ToLower(text.substr(negative || text.starts_with('+') ? 1 : 0));
  const bool well_grouped =
      !lowered.starts_with('_') && !lowered.ends_with('_') && !Contains(lowered, "__");

  std::string_view grouped = lowered;
  const int base = TakeBase(grouped);
  const std::string digits = ReplaceAll(grouped, "_", "");

  const std::optional<BigInt> magnitude = BigInt::Parse(digits, base);
  if (!well_grouped || !magnitude || HexDigit(digits.front()) < 0) {
    return Errorf("cannot unmarshal {} into an integer", Quote(text));
  }
  return negative ? -*magnitude : *magnitude;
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
