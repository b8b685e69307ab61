#include "base/forms.h"

#include "base/base64.h"
#include "base/hex.h"
#include "base/integers.h"
#include "base/text.h"

namespace cv {
namespace {

template <class T>
Status ParseHex(std::string_view text, Result<T> decode(std::string_view), T& out) {
  out = text.empty() ? T() : CV_TRY(decode(text));
  return {};
}

template <class T>
Status ParseHexOrDecimal(std::string_view text, std::optional<T> parse(std::string_view), T& out) {
  std::optional<T> value = parse(text);
  if (!value) {
    return Errorf("invalid hex or decimal integer {}", Quote(text));
  }
  out = *std::move(value);
  return {};
}

}  // namespace

std::string HexForm::Format(uint64_t value) { return hex::EncodeUint64(value); }
std::string HexForm::Format(const U256& value) { return hex::EncodeU256(value); }
std::string HexForm::Format(const BigInt& value) { return hex::EncodeBig(value); }
std::string HexForm::Format(const Bytes& value) { return hex::Encode(value); }

Status HexForm::Parse(std::string_view text, uint64_t& out) {
  return ParseHex(text, hex::DecodeUint64, out);
}

Status HexForm::Parse(std::string_view text, U256& out) {
  return ParseHex(text, hex::DecodeU256, out);
}

Status HexForm::Parse(std::string_view text, BigInt& out) {
  return ParseHex(text, hex::DecodeBig, out);
}

Status HexForm::Parse(std::string_view text, Bytes& out) {
  if (HasHexPrefix(text) && text.size() % 2 != 0) {
    return hex::ErrOddLength;
  }
  return ParseHex(text, hex::Decode, out);
}

Status HexOrDecimalForm::Parse(std::string_view text, uint64_t& out) {
  return ParseHexOrDecimal(text, ParseUint64, out);
}

Status HexOrDecimalForm::Parse(std::string_view text, BigInt& out) {
  return ParseHexOrDecimal(text, ParseBig256, out);
}

std::string Base64Form::Format(const Bytes& value) { return base64::Encode(value); }

Status Base64Form::Parse(std::string_view text, Bytes& out) {
  out = CV_TRY(base64::Decode(text));
  return {};
}

}  // namespace cv
