#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/big_int.h"
#include "base/duration.h"
#include "base/hex.h"
#include "base/traits.h"

namespace cv::log {

/// Higher is more severe. Values between the named ones are levels too.
using Level = int64_t;

inline constexpr Level LevelMaxVerbosity = INT64_MIN;
inline constexpr Level LevelTrace = -8;
inline constexpr Level LevelDebug = -4;
inline constexpr Level LevelInfo = 0;
inline constexpr Level LevelWarn = 4;
inline constexpr Level LevelError = 8;
inline constexpr Level LevelCrit = 12;

/// "INFO ", five columns wide.
std::string_view LevelAlignedString(Level level);

/// "info"
std::string_view LevelString(Level level);

/// The ANSI colour of a level on a terminal; zero for none.
int LevelColor(Level level);

/// A text with a shorter form for terminals.
struct Abbreviated {
  std::string Full;
  std::string Short;
};

using Value = std::variant<std::monostate, bool, int64_t, uint64_t, double, BigInt, WallTime,
                           std::string, Abbreviated>;

struct Attr {
  std::string Key;
  log::Value Value;
};

/// What one call of a logger has to say.
struct Entry {
  WallTime Time;
  log::Level Level = LevelInfo;
  std::string Message;
  std::vector<Attr> Attrs;
};

/// Anything that can be logged: numbers, texts, times, byte strings (as hex), whatever has a
/// `String()`, optionals, results (as their error) and lists of these.
template <class T>
Value ValueOf(const T& value) {
  if constexpr (std::same_as<T, std::nullptr_t>) {
    return {};
  } else if constexpr (Nullable<T>) {
    return value ? ValueOf(*value) : Value();
  } else if constexpr (kIsInstance<T, Result>) {
    return value ? Value() : ValueOf(value.error());
  } else if constexpr (std::same_as<T, bool> || std::same_as<T, WallTime>) {
    return value;
  } else if constexpr (std::integral<T>) {
    return std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>{value};
  } else if constexpr (std::floating_point<T>) {
    return double{value};
  } else if constexpr (std::same_as<T, BigInt> || std::same_as<T, U256>) {
    return BigInt(value);
  } else if constexpr (std::convertible_to<T, Duration>) {
    return FormatDuration(value);
  } else if constexpr (requires { value.TerminalString(); }) {
    return Abbreviated{value.String(), value.TerminalString()};
  } else if constexpr (Stringer<T>) {
    return std::string(value.String());
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return std::string(value);
  } else if constexpr (std::convertible_to<const T&, ByteView>) {
    return hex::Encode(value);
  } else if constexpr (requires { value.native(); }) {
    return value.native();
  } else {
    return fmt::format("[{}]", fmt::join(value, " "));
  }
}

}  // namespace cv::log
