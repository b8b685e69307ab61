#pragma once

#include <string>
#include <string_view>

#include "base/big_int.h"
#include "base/bytes.h"
#include "base/result.h"

namespace cv {

constexpr bool HasHexPrefix(std::string_view text) {
  return text.starts_with("0x") || text.starts_with("0X");
}

constexpr std::string_view TrimHexPrefix(std::string_view text) {
  return HasHexPrefix(text) ? text.substr(2) : text;
}

/// The value of a hex digit of either case, or -1.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  const int letter = (c | 0x20) - 'a';
  return letter >= 0 && letter < 6 ? letter + 10 : -1;
}

/// Lower-case digits without a prefix.
std::string Bytes2Hex(ByteView bytes);
void AppendHexDigits(std::string& out, ByteView bytes);

/// Lenient: the bytes of the digit pairs before the first invalid or incomplete one.
constexpr Bytes Hex2Bytes(std::string_view digits) {
  Bytes bytes;
  for (; digits.size() >= 2; digits.remove_prefix(2)) {
    const int high = HexDigit(digits[0]);
    const int low = HexDigit(digits[1]);
    if (high < 0 || low < 0) {
      break;
    }
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

/// As `Hex2Bytes`, after dropping a prefix and putting a zero before an odd number of digits.
constexpr Bytes FromHex(std::string_view text) {
  const std::string_view digits = TrimHexPrefix(text);
  std::vector<char> even(digits.size() % 2, '0');
  even.insert(even.end(), digits.begin(), digits.end());
  return Hex2Bytes({even.data(), even.size()});
}

}  // namespace cv

/// The strict forms of every document and message: byte strings are "0x" and two digits a byte,
/// quantities "0x" and digits without leading zeros.
namespace cv::hex {

inline constexpr FixedError ErrEmptyString{"empty hex string"};
inline constexpr FixedError ErrSyntax{"invalid hex string"};
inline constexpr FixedError ErrMissingPrefix{"hex string without 0x prefix"};
inline constexpr FixedError ErrOddLength{"hex string of odd length"};
inline constexpr FixedError ErrEmptyNumber{"hex string \"0x\""};
inline constexpr FixedError ErrLeadingZero{"hex number with leading zero digits"};
inline constexpr FixedError ErrUint64Range{"hex number > 64 bits"};
inline constexpr FixedError ErrUintRange{"hex number > 64 bits"};
inline constexpr FixedError ErrBig256Range{"hex number > 256 bits"};

/// Whether `error` is one of the values above.
bool IsDecodingError(const Error& error);

std::string Encode(ByteView bytes);
std::string EncodeUint64(uint64_t value);
std::string EncodeU256(const U256& value);
std::string EncodeBig(const BigInt& value);

Result<Bytes> Decode(std::string_view text);
Result<uint64_t> DecodeUint64(std::string_view text);
Result<U256> DecodeU256(std::string_view text);
Result<BigInt> DecodeBig(std::string_view text);

inline BigInt MustDecodeBig(std::string_view text) { return Must(DecodeBig(text)); }

/// Decodes exactly as many bytes as `out` holds, which stays untouched on failure.
Status UnmarshalFixedText(std::string_view type_name, std::string_view text, ByteSpan out);

/// The same with an optional prefix.
Status UnmarshalFixedUnprefixedText(std::string_view type_name, std::string_view text,
                                    ByteSpan out);

}  // namespace cv::hex
