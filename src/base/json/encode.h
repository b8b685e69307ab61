/*
 * Turns C++ values into JSON text, choosing how to write each one at compile time from its type
 * and `Form`. `Marshal` sets up a `Writer`, `Encode` walks the value and calls itself for whatever
 * lies inside, and `Finish` yields the text or the first failure. `Encode` returns nothing, so
 * after a failure the walk goes on and the `Writer` keeps the error. The order of the branches in
 * `Encode` is part of its behaviour, since a type may satisfy several.
 */
#pragma once

#include <algorithm>
#include <tuple>

#include "base/fixed_bytes.h"
#include "base/json/writer.h"
#include "base/record.h"
#include "base/traits.h"

namespace cv::json {

/// Writes any value. A type takes over with a member `void MarshalJSON(json::Writer&) const`.
/// Maps are written in the order of their keys, tuples as arrays, absent values as null.
template <class Form = DefaultForm, class T>
void Encode(Writer& writer, const T& value);

/// Writes a record's members into an object that the caller opens and closes.
template <Described T>
void EncodeFields(Writer& writer, const T& record) {
  ForEachField<T>([&]<class F>(const F& field) {
    if constexpr (!F::Has(kNoJSON)) {
      const auto& value = F::Of(record);
      bool empty = false;
      // Only fields with one of these marks are tested, so an unmarked zero is still written. With
      // both marks, leaving the field out wins over null.
      if constexpr (F::Has(kOmitEmpty | kNullIfEmpty)) {
        empty = IsZeroValue(value);
      }
      if (empty && F::Has(kOmitEmpty)) {
        // Leaves the lambda, not the loop over the fields. It has to come before `Key`, because a
        // written key needs a value after it.
        return;
      }

      writer.Key(writer.Options().TOMLKeys ? field.TOMLKey : field.JSONKey);
      if (empty) {
        writer.WriteNull();
      } else {
        Encode<typename F::Form>(writer, value);
      }
    }
  });
}

/// Writes a record by its description, even if it has a `MarshalJSON` of its own.
template <Described T>
void EncodeObject(Writer& writer, const T& record) {
  // Goes straight to the fields and not through `Encode`, so a type's own `MarshalJSON` may call
  // this without recursing into itself.
  writer.BeginObject();
  EncodeFields(writer, record);
  writer.EndObject();
}

namespace internal {

template <class T>
std::string TextOf(Writer& writer, const T& value) {
  if constexpr (TextMarshaler<T>) {
    Result<std::string> text = value.MarshalText();
    if (!text) {
      // The empty text returned after a failure only keeps the walk going, as `Finish` then gives
      // the error and no text.
      writer.Fail(text.error());
    }
    return std::move(text).value_or("");
  } else {
    return fmt::format("{}", value);
  }
}

template <class Form, Mapping T>
void EncodeMap(Writer& writer, const T& map) {
  const auto write = [&](const auto& entry) {
    // `Key` returns the writer, so as an argument it is sure to write the key before `Encode`
    // writes the value.
    Encode<Form>(writer.Key(TextOf(writer, entry.first)), entry.second);
  };

  writer.BeginObject();
  if constexpr (requires { typename T::key_compare; }) {
    std::ranges::for_each(map, write);
  } else {
    // A map without a comparator has no order of its own, so pointers to its entries are sorted
    // and no entry is copied. Keys compare as values, not as text: the integer 9 comes before 10.
    std::vector<const typename T::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) {
      entries.push_back(&entry);
    }
    std::ranges::sort(entries, {}, [](const auto* entry) -> auto& { return entry->first; });
    std::ranges::for_each(entries, [&](const auto* entry) { write(*entry); });
  }
  writer.EndObject();
}

}  // namespace internal

template <class Form, class T>
void Encode(Writer& writer, const T& value) {
  constexpr bool kOwnForm = std::same_as<Form, DefaultForm>;

  if constexpr (Nullable<T>) {
    value ? Encode<Form>(writer, *value) : writer.WriteNull();
  } else if constexpr (Sequence<T> || (kIsArray<T> && kOwnForm)) {
    // An array with an explicit `Form` doesn't come here, so that the form can write it whole; a
    // sequence hands the form on to its elements.
    writer.BeginArray();
    for (const typename T::value_type& element : value) {
      Encode<Form>(writer, element);
    }
    writer.EndArray();
  } else if constexpr (requires { value.MarshalJSON(writer); }) {
    value.MarshalJSON(writer);
  } else if constexpr (Mapping<T>) {
    internal::EncodeMap<Form>(writer, value);
  } else if constexpr (!kOwnForm) {
    writer.WriteString(Form::Format(value));
  } else if constexpr (kIsInstance<T, Formed>) {
    Encode<typename T::Form>(writer, value.Value);
  } else if constexpr (ByteArray<T> || std::same_as<T, Bytes> || std::same_as<T, ByteView>) {
    writer.WriteHex(value);
  } else if constexpr (TextMarshaler<T>) {
    writer.WriteString(internal::TextOf(writer, value));
  } else if constexpr (std::same_as<T, Value>) {
    writer.Write(value);
  } else if constexpr (std::same_as<T, std::nullptr_t>) {
    writer.WriteNull();
  } else if constexpr (std::same_as<T, bool>) {
    writer.WriteBool(value);
  } else if constexpr (Integer<T> || std::same_as<T, BigInt>) {
    writer.WriteLiteral(fmt::format("{}", value));
  } else if constexpr (std::is_enum_v<T>) {
    Encode(writer, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::floating_point<T>) {
    writer.WriteDouble(value);
  } else if constexpr (std::same_as<T, U256>) {
    Encode<HexForm>(writer, value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    writer.WriteString(value);
  } else if constexpr (kIsInstance<T, std::tuple>) {
    writer.BeginArray();
    // The comma fold runs from left to right, which keeps the elements in order. Each is written
    // in its default form.
    std::apply([&](const auto&... elements) { (Encode(writer, elements), ...); }, value);
    writer.EndArray();
  } else {
    static_assert(Described<T>, "this type has no JSON form");
    EncodeObject(writer, value);
  }
}

template <class Form = DefaultForm, class T>
Result<std::string> Marshal(const T& value, WriteOptions options = {}) {
  Writer writer(options);
  Encode<Form>(writer, value);
  return writer.Finish();
}

template <class Form = DefaultForm, class T>
Result<Value> ToValue(const T& value) {
  // Goes through text, so the result owns a document of its own and doesn't refer to `value`.
  return Parse(CV_TRY(Marshal<Form>(value)));
}

}  // namespace cv::json
