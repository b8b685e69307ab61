#include "base/hex.h"

#include <algorithm>
#include <array>

namespace cv {
namespace {

// The loops over digits are free of branches and tables so that the compiler vectorises them:
// allocation files are almost nothing but hex.

char DigitOf(uint8_t nibble) { return static_cast<char>(nibble + (nibble < 10 ? '0' : 'a' - 10)); }

uint8_t NibbleOf(uint8_t digit) { return (digit & 0x0F) + 9 * (digit >> 6); }

bool AllDigits(std::string_view digits) {
  uint8_t invalid = 0;
  for (const uint8_t c : AsBytes(digits)) {
    const bool decimal = static_cast<uint8_t>(c - '0') < 10;
    const bool letter = static_cast<uint8_t>((c | 0x20) - 'a') < 6;
    invalid |= static_cast<uint8_t>(decimal == letter);
  }
  return invalid == 0;
}

void DecodeDigits(std::string_view digits, ByteSpan out) {
  const ByteView in = AsBytes(digits);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(NibbleOf(in[2 * i]) << 4 | NibbleOf(in[2 * i + 1]));
  }
}

Result<U256> DecodeQuantity(std::string_view text, size_t max_digits, const FixedError& too_long) {
  if (text.empty()) {
    return hex::ErrEmptyString;
  }
  if (!HasHexPrefix(text)) {
    return hex::ErrMissingPrefix;
  }

  const std::string_view digits = text.substr(2);
  if (digits.empty()) {
    return hex::ErrEmptyNumber;
  }
  if (digits.size() > 1 && digits[0] == '0') {
    return hex::ErrLeadingZero;
  }
  if (digits.size() > max_digits) {
    return too_long;
  }
  if (!AllDigits(digits)) {
    return hex::ErrSyntax;
  }

  U256 value;
  for (size_t i = 0; i < digits.size(); ++i) {
    value[i / 16] |= uint64_t{NibbleOf(digits[digits.size() - 1 - i])} << (i % 16 * 4);
  }
  return value;
}

}  // namespace

std::string Bytes2Hex(ByteView bytes) {
  std::string digits;
  AppendHexDigits(digits, bytes);
  return digits;
}

void AppendHexDigits(std::string& out, ByteView bytes) {
  out.resize(out.size() + 2 * bytes.size());
  char* digits = out.data() + out.size() - 2 * bytes.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = bytes[i];
    digits[2 * i] = DigitOf(byte >> 4);
    digits[2 * i + 1] = DigitOf(byte & 0x0F);
  }
}

namespace hex {

bool IsDecodingError(const Error& error) {
  const auto errors = {&ErrEmptyString, &ErrSyntax,      &ErrMissingPrefix,
                       &ErrOddLength,   &ErrEmptyNumber, &ErrLeadingZero,
                       &ErrUint64Range, &ErrUintRange,   &ErrBig256Range};
  return std::ranges::any_of(errors, [&](const FixedError* fixed) { return error == *fixed; });
}

std::string Encode(ByteView bytes) {
  std::string text = "0x";
  AppendHexDigits(text, bytes);
  return text;
}

std::string EncodeUint64(uint64_t value) { return fmt::format("{:#x}", value); }

std::string EncodeU256(const U256& value) {
  return value.IsUint64() ? EncodeUint64(value.Uint64()) : EncodeBig(BigInt(value));
}

std::string EncodeBig(const BigInt& value) {
  return (value.Sign() < 0 ? "-0x" : "0x") + value.Abs().String(16);
}

Result<Bytes> Decode(std::string_view text) {
  if (text.empty()) {
    return ErrEmptyString;
  }
  if (!HasHexPrefix(text)) {
    return ErrMissingPrefix;
  }

  const std::string_view digits = text.substr(2);
  if (!AllDigits(digits)) {
    return ErrSyntax;
  }
  if (digits.size() % 2 != 0) {
    return ErrOddLength;
  }

  Bytes bytes(digits.size() / 2);
  DecodeDigits(digits, bytes);
  return bytes;
}

Result<uint64_t> DecodeUint64(std::string_view text) {
  return CV_TRY(DecodeQuantity(text, 16, ErrUint64Range)).Uint64();
}

Result<U256> DecodeU256(std::string_view text) { return DecodeQuantity(text, 64, ErrBig256Range); }

Result<BigInt> DecodeBig(std::string_view text) { return BigInt(CV_TRY(DecodeU256(text))); }

Status UnmarshalFixedText(std::string_view type_name, std::string_view text, ByteSpan out) {
  if (!text.empty() && !HasHexPrefix(text)) {
    return ErrMissingPrefix;
  }
  return UnmarshalFixedUnprefixedText(type_name, text, out);
}

Status UnmarshalFixedUnprefixedText(std::string_view type_name, std::string_view text,
                                    ByteSpan out) {
  const std::string_view digits = TrimHexPrefix(text);
  if (digits.size() % 2 != 0) {
    return ErrOddLength;
  }
  if (digits.size() != 2 * out.size()) {
    return Errorf("hex string has length {}, want {} for {}", digits.size(), 2 * out.size(),
                  type_name);
  }
  if (!AllDigits(digits)) {
    return ErrSyntax;
  }
  DecodeDigits(digits, out);
  return {};
}

}  // namespace hex
}  // namespace cv
