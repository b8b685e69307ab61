#pragma once

#include <array>
#include <span>

#include "base/fixed_bytes.h"
#include "base/json/value.h"
#include "base/record.h"
#include "base/text.h"
#include "base/traits.h"

namespace cv::json {

struct ReadOptions {
  bool Strict = false;  ///< Refuse keys that the record doesn't name.
  bool TOMLKeys = false;
};

/// The detail of the error for a value that doesn't fit its target.
struct TypeError {
  std::string Value;  ///< What was found, or what is wrong with it.
  std::string Type;
  std::string Path;  ///< The keys that lead to it, joined by dots.
  std::string Form;  ///< How a value of the type is written, where a short phrase says it.

  std::string String() const;
};

/// The detail of the error for a value that its field's type refuses for a reason of its own, such
/// as a text that its parser doesn't accept.
struct FieldError {
  std::string Path;  ///< The keys that lead to it, joined by dots.
  std::string Reason;

  std::string String() const { return fmt::format("field {}: {}", Path, Reason); }
};

/// Reads `value` over `out`: what the document doesn't mention stays as it is. Keys match exactly
/// or else without regard to case. Null empties an optional, a list or a map, is refused by the
/// hex forms, and leaves anything else alone.
///
/// A type takes over with a member `Status UnmarshalJSON(const json::Value&)`, which may also take
/// the `ReadOptions`.
template <class Form = DefaultForm, class T>
Status DecodeInto(const Value& value, T& out, ReadOptions options = {});

namespace internal {

struct FieldReader {
  std::string_view JSONKey;
  std::string_view TOMLKey;
  unsigned Marks = 0;
  Status (*Read)(const Value& value, void* record, ReadOptions options) = nullptr;
};

/// Names a type only when an error needs it.
using TypeNamer = std::string();

inline constexpr size_t kMaxFields = 256;

Status ReadFields(const Value& value, void* record, std::span<const FieldReader> fields,
                  TypeNamer* type, ReadOptions options);

/// `form` says how a value of the type is written, or is empty.
Error Mismatch(const Value& value, TypeNamer* type, std::string form = {});

/// The text of a string in one of the hex forms, which know no escapes.
Result<std::string_view> HexText(const Value& value, TypeNamer* type, std::string form = {});

/// Turns the hex decoder's fixed errors into a `TypeError`.
Error HexError(const Error& error, TypeNamer* type, std::string form = {});

/// How a value of `T` is written, which the error for a value of another form says; empty for a
/// type that no short phrase describes.
template <class T>
std::string WrittenForm() {
  if constexpr (ByteArray<T>) {
    return fmt::format("0x and {} hex digits", 2 * T::kSize);
  } else if constexpr (Integer<T>) {
    return "a number without quotes";
  } else {
    return {};
  }
}

bool ParseNumber(std::string_view text, double& out);
bool ParseNumber(std::string_view text, BigInt& out);

template <Integer T>
bool ParseNumber(std::string_view text, T& out) {
  const std::optional<T> number = ParseInteger<T>(text);
  out = number.value_or(out);
  return number.has_value();
}

template <class T>
constexpr auto MakeFieldReaders() {
  std::array<FieldReader, CountFields<T>(kNoJSON)> readers{};
  static_assert(readers.size() <= kMaxFields);

  size_t next = 0;
  ForEachField<T>([&]<class F>(const F& field) {
    if constexpr (!F::Has(kNoJSON)) {
      const auto read = [](const Value& value, void* record, ReadOptions options) -> Status {
        auto& member = F::Of(*static_cast<T*>(record));
        if (F::Has(kNullIfEmpty) && value.IsNull()) {
          member = typename F::Type();
          return {};
        }
        return DecodeInto<typename F::Form>(value, member, options);
      };
      readers[next++] = {field.JSONKey, field.TOMLKey, F::kMarks, read};
    }
  });
  return readers;
}

template <class Key>
Result<Key> DecodeKey(std::string_view text) {
  if constexpr (TextUnmarshaler<Key>) {
    return Key::UnmarshalText(text);
  } else if constexpr (Integer<Key>) {
    if (const std::optional<Key> number = ParseInteger<Key>(text)) {
      return *number;
    }
    return ErrorFrom(TypeError{fmt::format("number {}", text), TypeName<Key>()});
  } else {
    return Key(text);
  }
}

template <class Form, class T>
Status DecodeContainer(const Value& value, T& out, ReadOptions options) {
  if (!value.IsNull() && value.Type() != (Mapping<T> ? Kind::kObject : Kind::kArray)) {
    return Mismatch(value, TypeName<T>);
  }
  if (!value.IsObject()) {
    out = T();
  }

  if constexpr (Mapping<T>) {
    for (const Member& member : value.Members()) {
      auto key = CV_TRY(DecodeKey<typename T::key_type>(member.Key));
      typename T::mapped_type mapped{};
      CV_TRY(DecodeInto<Form>(member.Value, mapped, options));
      // Documents are mostly sorted, and then the hint saves the search.
      out.insert_or_assign(out.end(), std::move(key), std::move(mapped));
    }
  } else {
    for (size_t index = 0; const Value& item : value.Elements()) {
      typename T::value_type element{};
      CV_TRY(DecodeInto<Form>(item, element, options));
      if constexpr (Sequence<T>) {
        out.push_back(std::move(element));
      } else if (index < out.size()) {
        out[index] = std::move(element);
      }
      ++index;
    }
  }
  return {};
}

template <class Form, class T>
Status DecodeHex(const Value& value, T& out) {
  // A number in a hex form is no number without quotes.
  const std::string form = ByteArray<T> ? WrittenForm<T>() : std::string();
  const std::string_view text = CV_TRY(HexText(value, TypeName<T>, form));
  Status status;
  if constexpr (ByteArray<T>) {
    static const std::string name = TypeName<T>();
    status = hex::UnmarshalFixedText(name, text, out);
  } else {
    status = Form::Parse(text, out);
  }
  return status ? Status() : HexError(status.error(), TypeName<T>, form);
}

/// Booleans, numbers and the values that are spelt as strings.
template <class Form, class T>
Status DecodeScalar(const Value& value, T& out) {
  if (value.IsNull()) {
    return {};
  }

  if constexpr (!std::same_as<Form, DefaultForm>) {
    if (value.IsString()) {
      return Form::Parse(value.Text(), out);
    }
  } else if constexpr (TextUnmarshaler<T> || std::same_as<T, std::string>) {
    if (value.IsString()) {
      out = CV_TRY(DecodeKey<T>(value.Text()));
      return {};
    }
  } else if constexpr (std::same_as<T, bool>) {
    if (value.IsBool()) {
      out = value.IsTrue();
      return {};
    }
  } else if (value.IsNumber() && ParseNumber(value.Text(), out)) {
    return {};
  } else if (Integer<T> && value.IsString()) {
    return Mismatch(value, TypeName<T>, WrittenForm<T>());
  }
  return Mismatch(value, TypeName<T>);
}

}  // namespace internal

/// Reads an object by the record's description, whether or not the type has an `UnmarshalJSON`.
/// `type` names the record in errors.
template <Described T>
Status DecodeFields(const Value& value, T& out, ReadOptions options = {},
                    internal::TypeNamer* type = TypeName<T>) {
  static constexpr auto kReaders = internal::MakeFieldReaders<T>();
  return internal::ReadFields(value, &out, kReaders, type, options);
}

template <class Form, class T>
Status DecodeInto(const Value& value, T& out, ReadOptions options) {
  constexpr bool kOwnForm = std::same_as<Form, DefaultForm>;

  if constexpr (Nullable<T>) {
    if (value.IsNull()) {
      out.reset();
      return {};
    }
    TargetOf<T> target{};
    if constexpr (kIsInstance<T, std::optional>) {
      if (out) {
        return DecodeInto<Form>(value, *out, options);
      }
    }
    CV_TRY(DecodeInto<Form>(value, target, options));
    SetTarget(out, std::move(target));
    return {};
  } else if constexpr (requires { out.UnmarshalJSON(value, options); }) {
    return out.UnmarshalJSON(value, options);
  } else if constexpr (requires { out.UnmarshalJSON(value); }) {
    return out.UnmarshalJSON(value);
  } else if constexpr (Sequence<T> || Mapping<T> || (kIsArray<T> && kOwnForm)) {
    return internal::DecodeContainer<Form>(value, out, options);
  } else if constexpr (std::same_as<Form, HexOrDecimalForm>) {
    return Form::Parse(value.IsString() ? std::string(value.Text()) : value.String(), out);
  } else if constexpr (std::same_as<Form, HexForm> ||
                       (kOwnForm &&
                        (ByteArray<T> || std::same_as<T, Bytes> || std::same_as<T, U256>))) {
    return internal::DecodeHex<HexForm>(value, out);
  } else if constexpr (kIsInstance<T, Formed>) {
    return DecodeInto<typename T::Form>(value, out.Value);
  } else if constexpr (std::same_as<T, Value>) {
    out = value;
    return {};
  } else if constexpr (kOwnForm && std::is_enum_v<T>) {
    auto number = static_cast<std::underlying_type_t<T>>(out);
    CV_TRY(DecodeInto(value, number));
    out = static_cast<T>(number);
    return {};
  } else if constexpr (kOwnForm && Described<T> && !TextUnmarshaler<T>) {
    return DecodeFields(value, out, options);
  } else {
    return internal::DecodeScalar<Form>(value, out);
  }
}

template <class T, class Form = DefaultForm>
Result<T> Decode(const Value& value, ReadOptions options = {}) {
  T out{};
  CV_TRY(DecodeInto<Form>(value, out, options));
  return out;
}

template <class T, class Form = DefaultForm>
Result<T> Unmarshal(std::string text, ReadOptions options = {}) {
  return Decode<T, Form>(CV_TRY(Parse(std::move(text))), options);
}

}  // namespace cv::json
