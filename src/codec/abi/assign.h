#pragma once

#include <tuple>

#include "codec/abi/value.h"

// Storing decoded values into a caller's own variables and records.
namespace cv::abi {

/// Stores `value` into `out`, which a failure may leave partly filled. Integers must agree in
/// width. Records are filled by position. An array takes as many elements as both sides have, and
/// the rest of it is zero.
template <class T>
Status Set(T& out, const Value& value);

/// A variable of any type that `Set` takes, for code that is not a template.
class Place {
 public:
  template <class T>
  static Place Of(T& target) {
    return {&target, cv::TypeName<T>,
            [](void* out, const Value& value) { return abi::Set(*static_cast<T*>(out), value); }};
  }

  Status Set(const Value& value) const { return set_(target_, value); }
  std::string TypeName() const { return name_(); }

 private:
  using Namer = std::string();
  using Setter = Status(void* target, const Value& value);

  Place(void* target, Namer* name, Setter* set) : target_(target), name_(name), set_(set) {}

  void* target_;
  Namer* name_;
  Setter* set_;
};

/// The fields of a record, or the elements of a tuple, a list or an array.
template <class T>
std::vector<Place> PartsOf(T& whole) {
  std::vector<Place> parts;
  if constexpr (Described<T>) {
    ForEachField<T>([&]<class F>(const F&) { parts.push_back(Place::Of(F::Of(whole))); });
  } else if constexpr (kIsInstance<T, std::tuple>) {
    std::apply([&](auto&... elements) { parts = {Place::Of(elements)...}; }, whole);
  } else {
    for (auto& element : whole) {
      parts.push_back(Place::Of(element));
    }
  }
  return parts;
}

namespace internal {

Error CannotUnmarshal(const Value& value, std::string_view type);

Status SetFields(std::span<const Place> fields, const Record& record);
Status SetElements(std::span<const Place> elements, std::span<const Value> values);

/// Absent if `value` is not of a type that can be stored in a `T`.
template <class T>
std::optional<T> ScalarOf(const Value& value) {
  if constexpr (Integer<T>) {
    const auto* number = value.Get<SizedInteger>();
    const bool fits =
        number && number->Width == 8 * sizeof(T) && number->Signed == std::is_signed_v<T>;
    return fits ? std::optional(static_cast<T>(number->Bits)) : std::nullopt;
  } else if constexpr (std::is_enum_v<T>) {
    const auto number = ScalarOf<std::underlying_type_t<T>>(value);
    return number ? std::optional(static_cast<T>(*number)) : std::nullopt;
  } else if constexpr (std::same_as<T, U256>) {
    const auto* number = value.Get<BigInt>();
    return number ? number->ToU256() : std::nullopt;
  } else {
    const auto* held = value.Get<std::conditional_t<std::derived_from<T, BigInt>, BigInt, T>>();
    return held ? std::optional(T(*held)) : std::nullopt;
  }
}

template <class T>
Status SetArray(T& out, const Value& value) {
  T array{};
  if constexpr (std::convertible_to<T&, ByteSpan>) {
    if (const std::optional<ByteView> bytes = value.GetBytes()) {
      std::ranges::copy(bytes->first(std::min(bytes->size(), array.size())), array.begin());
      out = array;
      return {};
    }
  }

  const std::optional<List> list = value.GetList();
  if (!list) {
    return CannotUnmarshal(value, TypeName<T>());
  }
  CV_TRY(SetElements(PartsOf(array), list->Elements));
  out = std::move(array);
  return {};
}

template <class T>
Status SetSlice(T& out, const Value& value) {
  if constexpr (std::same_as<T, Bytes>) {
    if (const auto* bytes = value.Get<Bytes>()) {
      out = *bytes;
      return {};
    }
  }

  const std::optional<List> list = value.GetList();
  if (!list || list->Fixed) {
    return CannotUnmarshal(value, TypeName<T>());
  }
  T slice;
  for (const Value& item : list->Elements) {
    typename T::value_type element{};
    CV_TRY(Set(element, item));
    slice.push_back(std::move(element));
  }
  out = std::move(slice);
  return {};
}

}  // namespace internal

template <class T>
Status Set(T& out, const Value& value) {
  if constexpr (std::same_as<T, Value>) {
    out = value;
    return {};
  } else if constexpr (Nullable<T>) {
    TargetOf<T> target{};
    CV_TRY(Set(target, value));
    SetTarget(out, std::move(target));
    return {};
  } else if constexpr (kIsInstance<T, Formed>) {
    return Set(out.Value, value);
  } else if constexpr (ByteArray<T> || kIsArray<T>) {
    return internal::SetArray(out, value);
  } else if constexpr (kIsInstance<T, std::vector>) {
    return internal::SetSlice(out, value);
  } else if constexpr (Described<T> || kIsInstance<T, std::tuple>) {
    const auto* record = value.Get<Record>();
    return record ? internal::SetFields(PartsOf(out), *record)
                  : internal::CannotUnmarshal(value, TypeName<T>());
  } else {
    std::optional<T> scalar = internal::ScalarOf<T>(value);
    if (!scalar) {
      return internal::CannotUnmarshal(value, TypeName<T>());
    }
    out = *std::move(scalar);
    return {};
  }
}

template <class T>
Result<T> ConvertType(const Value& value) {
  T out{};
  CV_TRY(Set(out, value));
  return out;
}

}  // namespace cv::abi
