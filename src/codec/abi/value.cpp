/*
 * Implements what a `Value` can tell of itself: equality, its bytes or elements, and texts.
 * `TypeName` and `MarshalJSON` visit the variant and recurse into lists and records, and `String`
 * goes through `MarshalJSON`.
 */
#include "codec/abi/value.h"

#include "base/json/encode.h"

namespace cv::abi {

bool List::operator==(const List&) const = default;
bool Record::operator==(const Record& other) const { return Fields == other.Fields; }

Value::Value() = default;
Value::Value(Content&& content) : content_(std::move(content)) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;
// The alternatives must match before their contents are compared, so a `SizedInteger` of 5 never
// equals a `BigInt` of 5.
bool Value::operator==(const Value&) const = default;

// The view points into this value and must not outlive it or a change to it. Empty bytes give an
// empty view, not `nullopt`.
std::optional<ByteView> Value::GetBytes() const {
  if (const auto* bytes = Get<Bytes>()) {
    return *bytes;
  }
  if (const auto* array = Get<FixedString>()) {
    return array->Content;
  }
  const auto* address = Get<Address>();
  return address ? std::optional<ByteView>(*address) : std::nullopt;
}

std::optional<List> Value::GetList() const {
  if (const std::optional<ByteView> bytes = GetBytes()) {
    // Of the three byte forms only `Bytes` has a free length; an address or a `FixedString` gives
    // a fixed list of uint8 values.
    List list{.Fixed = Get<Bytes>() == nullptr};
    std::ranges::transform(*bytes, std::back_inserter(list.Elements), ToValue<uint8_t>);
    return list;
  }
  const auto* list = Get<List>();
  return list ? std::optional(*list) : std::nullopt;
}

std::string Value::TypeName() const {
  const auto name = []<class T>(const T& held) -> std::string {
    if constexpr (std::same_as<T, std::monostate>) {
      return "nil";
    } else if constexpr (std::same_as<T, SizedInteger>) {
      return fmt::format("{}int{}", held.Signed ? "" : "u", held.Width);
    } else if constexpr (std::same_as<T, Bytes>) {
      return "[]uint8";
    } else if constexpr (std::same_as<T, FixedString>) {
      return fmt::format("[{}]uint8", held.Content.size());
    } else if constexpr (std::same_as<T, List>) {
      // The first element speaks for the rest. An empty list has none to ask, so it gives
      // "[]Value" or "[0]Value".
      return fmt::format("[{}]{}", held.Fixed ? std::to_string(held.Elements.size()) : "",
                         held.Elements.empty() ? "Value" : held.Elements.front().TypeName());
    } else if constexpr (std::same_as<T, Record>) {
      return held.Type->Name;
    } else {
      return cv::TypeName<T>();
    }
  };
  return std::visit(name, content_);
}

std::string Value::String() const { return Must(json::Marshal(*this)); }

void Value::MarshalJSON(json::Writer& writer) const {
  const auto write = [&]<class T>(const T& held) {
    if constexpr (std::same_as<T, std::monostate>) {
      writer.WriteNull();
    } else if constexpr (std::same_as<T, SizedInteger>) {
      // An int8 of -1 is held as 64 one bits, so the cast must restore the sign before writing.
      json::Encode(writer, held.Signed ? BigInt(static_cast<int64_t>(held.Bits)) : held.Bits);
    } else if constexpr (std::same_as<T, FixedString>) {
      writer.WriteHex(held.Content);
    } else if constexpr (std::same_as<T, List>) {
      json::Encode(writer, held.Elements);
    } else if constexpr (std::same_as<T, Record>) {
      writer.BeginObject();
      // Keys are found by position, so `Type` must be set and describe at least as many fields as
      // are held.
      for (size_t i = 0; i < held.Fields.size(); ++i) {
        held.Fields[i].MarshalJSON(writer.Key(held.Type->Fields[i].JSONKey));
      }
      writer.EndObject();
    } else {
      json::Encode(writer, held);
    }
  };
  std::visit(write, content_);
}

}  // namespace cv::abi
