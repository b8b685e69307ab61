#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace cv {

/// A type that shows itself to people through `String()`. Every such type works with fmt's "{}".
template <class T>
concept Stringer = requires(const T& value) {
  { value.String() } -> std::convertible_to<std::string_view>;
};

/// A `Stringer` with further forms, chosen by a verb and the "#" flag: "{:x}", "{:#x}", "{:d}".
template <class T>
concept VerbFormatter = Stringer<T> && requires(const T& value) { value.Format('x', true); };

}  // namespace cv

template <cv::Stringer T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& value, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(value.String(), context);
  }
};

template <cv::VerbFormatter T>
struct fmt::formatter<T> {
  constexpr auto parse(fmt::format_parse_context& context) {
    const char* next = context.begin();
    for (; next != context.end() && *next != '}'; ++next) {
      alternate_ |= *next == '#';
      verb_ = *next;
    }
    return next;
  }

  auto format(const T& value, fmt::format_context& context) const {
    return fmt::format_to(context.out(), "{}", value.Format(verb_, alternate_));
  }

 private:
  char verb_ = 'v';
  bool alternate_ = false;
};
