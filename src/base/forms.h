#pragma once

#include <string>
#include <string_view>

#include "base/big_int.h"
#include "base/bytes.h"
#include "base/result.h"

// A form is one way to spell a value in a document. Fields choose theirs with `As`, so the value
// itself stays a plain integer or byte string.
namespace cv {

/// Integers are numbers; `Bytes` and `U256` are as in `HexForm`; other types speak for themselves.
struct DefaultForm {};

/// Hex quantities and byte strings. The empty text reads as zero or as no bytes.
struct HexForm {
  static std::string Format(uint64_t value);
  static std::string Format(const U256& value);
  static std::string Format(const BigInt& value);
  static std::string Format(const Bytes& value);

  static Status Parse(std::string_view text, uint64_t& out);
  static Status Parse(std::string_view text, U256& out);
  static Status Parse(std::string_view text, BigInt& out);
  static Status Parse(std::string_view text, Bytes& out);
};

/// Written as a hex quantity; read from hex or decimal text, or from a bare number.
struct HexOrDecimalForm {
  static std::string Format(uint64_t value) { return HexForm::Format(value); }
  static std::string Format(const BigInt& value) { return HexForm::Format(value); }

  static Status Parse(std::string_view text, uint64_t& out);
  static Status Parse(std::string_view text, BigInt& out);
};

/// Standard base64 with padding.
struct Base64Form {
  static std::string Format(const Bytes& value);
  static Status Parse(std::string_view text, Bytes& out);
};

/// A value that carries its form along, where there is no field to name it.
template <class T, class TextForm>
struct Formed {
  using Form = TextForm;

  T Value{};

  std::string String() const { return Form::Format(Value); }
  bool operator==(const Formed&) const = default;
};

using HexUint64 = Formed<uint64_t, HexForm>;
using HexBig = Formed<BigInt, HexForm>;
using HexOrDecimal64 = Formed<uint64_t, HexOrDecimalForm>;
using HexOrDecimal256 = Formed<BigInt, HexOrDecimalForm>;

/// A type with a text of its own, which is its form in JSON and TOML and as a map key.
/// `MarshalText` gives a `std::string`, or a `Result` of one.
template <class T>
concept TextMarshaler = requires(const T& value) { value.MarshalText(); };

template <class T>
concept TextUnmarshaler = requires(std::string_view text) {
  { T::UnmarshalText(text) } -> std::same_as<Result<T>>;
};

}  // namespace cv
