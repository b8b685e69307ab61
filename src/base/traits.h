#pragma once

#include <array>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/bytes.h"

// The shapes of value that the codecs tell apart.
namespace cv {

template <class T, template <class...> class Template>
inline constexpr bool kIsInstance = false;
template <class... Args, template <class...> class Template>
inline constexpr bool kIsInstance<Template<Args...>, Template> = true;

template <class T>
inline constexpr bool kIsArray = false;
template <class Element, size_t N>
inline constexpr bool kIsArray<std::array<Element, N>> = true;

/// For a `static_assert` in the last branch of a chain of `if constexpr`.
template <class T>
inline constexpr bool kNever = false;

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

/// A value that may be absent.
template <class T>
concept Nullable = kIsInstance<T, std::optional> || kIsInstance<T, std::shared_ptr> ||
                   kIsInstance<T, std::unique_ptr>;

template <Nullable T>
using TargetOf = std::remove_cvref_t<decltype(*std::declval<T&>())>;

/// Makes `holder` hold `value`.
template <Nullable T>
void SetTarget(T& holder, TargetOf<T>&& value) {
  if constexpr (kIsInstance<T, std::optional>) {
    holder = std::move(value);
  } else {
    holder = std::make_unique<TargetOf<T>>(std::move(value));
  }
}

/// A list of anything but bytes.
template <class T>
concept Sequence = kIsInstance<T, std::vector> && !std::same_as<T, Bytes>;

template <class T>
concept Mapping = requires { typename T::mapped_type; };

/// Whether a value is absent, empty, or what it is by default.
template <class T>
bool IsZeroValue(const T& value) {
  if constexpr (Nullable<T>) {
    return !value;
  } else if constexpr (requires { value.IsZero(); }) {
    return value.IsZero();
  } else if constexpr (requires(T other) { other.clear(); }) {
    return value.empty();
  } else {
    return value == T{};
  }
}

namespace internal {
std::string TypeNameIn(std::string_view signature);
}

/// A type's short name, for error texts: "uint64", "Address", "[]Log".
template <class T>
std::string TypeName() {
  if constexpr (Integer<T>) {
    return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
  } else if constexpr (std::same_as<T, std::string>) {
    return "string";
  } else if constexpr (std::same_as<T, Bytes>) {
    return "Bytes";
  } else if constexpr (Nullable<T>) {
    return TypeName<TargetOf<T>>();
  } else if constexpr (Sequence<T>) {
    return "[]" + TypeName<typename T::value_type>();
  } else if constexpr (kIsArray<T>) {
    return "[" + std::to_string(std::tuple_size_v<T>) + "]" + TypeName<typename T::value_type>();
  } else if constexpr (Mapping<T>) {
    return "map[" + TypeName<typename T::key_type>() + "]" + TypeName<typename T::mapped_type>();
  } else {
    return internal::TypeNameIn(__PRETTY_FUNCTION__);
  }
}

}  // namespace cv
