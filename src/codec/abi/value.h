#pragma once

#include <variant>

#include "base/address.h"
#include "base/record.h"
#include "base/traits.h"
#include "codec/abi/names.h"

namespace cv::json {
class Writer;
}

namespace cv::abi {

class Value;
using Values = std::vector<Value>;

/// An integer of 8, 16, 32 or 64 bits.
struct SizedInteger {
  uint64_t Bits = 0;  ///< Sign-extended.
  uint8_t Width = 0;
  bool Signed = false;

  bool operator==(const SizedInteger&) const = default;
};

/// A byte array of fixed length, other than an address.
struct FixedString {
  Bytes Content;

  bool operator==(const FixedString&) const = default;
};

struct List {
  Values Elements;
  bool Fixed = false;  ///< Whether the length is part of the type.

  bool operator==(const List&) const;
};

struct Record {
  std::shared_ptr<const RecordType> Type;
  Values Fields;

  /// Compares the values of the fields alone.
  bool operator==(const Record&) const;
};

/// What the codec takes and gives: a value that knows its type. `ToValue` makes one from a C++
/// value, and `ConvertType` goes the other way. It is absent by default.
class Value {
 public:
  using Content = std::variant<std::monostate, bool, SizedInteger, BigInt, std::string, Bytes,
                               Address, FixedString, List, Record>;

  // These stay out of line, since every caller would otherwise compile the variant's visitors.
  Value();
  explicit Value(Content&& content);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  /// Null unless the value holds this alternative of `Content`.
  template <class T>
  const T* Get() const {
    return std::get_if<T>(&content_);
  }

  /// The content of a byte string, a byte array or an address.
  std::optional<ByteView> GetBytes() const;

  /// A copy of the elements of a list or an array, be they bytes or not.
  std::optional<List> GetList() const;

  /// For error texts: "uint8", "BigInt", "Address", "[4]uint8", "[]string".
  std::string TypeName() const;

  /// For error texts: the value as JSON.
  std::string String() const;

  void MarshalJSON(json::Writer& writer) const;

  bool operator==(const Value& other) const;

 private:
  Content content_;
};

template <Described T>
const std::shared_ptr<const RecordType>& RecordTypeOf() {
  static const std::shared_ptr<const RecordType> type = [] {
    std::vector<FieldNames> rows;
    ForEachField<T>([&](const FieldNames& row) { rows.push_back(row); });

    auto record = std::make_shared<RecordType>(RecordType{.Name = TypeName<T>()});
    for (const FieldNames& row : rows) {
      record->Fields.push_back(
          {std::string(row.Name), std::string(row.ABIName), std::string(row.JSONKey)});
    }
    return record;
  }();
  return type;
}

/// Takes booleans, integers, enumerations, texts, byte strings and arrays, described records, and
/// lists, arrays and optionals of these. `U256` becomes a `BigInt`.
template <class T>
Value ToValue(const T& value) {
  if constexpr (std::same_as<T, Value>) {
    return value;
  } else if constexpr (Nullable<T>) {
    return value ? ToValue(*value) : Value();
  } else if constexpr (kIsInstance<T, Formed>) {
    return ToValue(value.Value);
  } else if constexpr (std::same_as<T, bool> || std::same_as<T, Address>) {
    return Value(value);
  } else if constexpr (Integer<T>) {
    return Value(SizedInteger{static_cast<uint64_t>(value), 8 * sizeof(T), std::is_signed_v<T>});
  } else if constexpr (std::is_enum_v<T>) {
    return ToValue(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::derived_from<T, BigInt> || std::same_as<T, U256>) {
    return Value(BigInt(value));
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return Value(std::string(value));
  } else if constexpr (std::same_as<T, Bytes> || std::same_as<T, ByteView>) {
    return Value(CopyBytes(value));
  } else if constexpr (std::convertible_to<const T&, ByteView>) {
    return Value(FixedString{CopyBytes(value)});
  } else if constexpr (Sequence<T> || kIsArray<T>) {
    List list{.Fixed = kIsArray<T>};
    for (const typename T::value_type& element : value) {
      list.Elements.push_back(ToValue(element));
    }
    return Value(std::move(list));
  } else {
    static_assert(Described<T>, "this type has no ABI form");
    Record record{.Type = RecordTypeOf<T>()};
    ForEachField<T>([&]<class F>(const F&) { record.Fields.push_back(ToValue(F::Of(value))); });
    return Value(std::move(record));
  }
}

template <class... Ts>
std::array<Value, sizeof...(Ts)> ToValues(const Ts&... values) {
  return {ToValue(values)...};
}

}  // namespace cv::abi
