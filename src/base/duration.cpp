#include "base/duration.h"

#include <ctime>

#include <fmt/format.h>

namespace cv {
namespace {

constexpr uint64_t kSecond = 1'000'000'000;

/// What `count` leaves over a whole number of `unit`s, as a dot and decimals; empty if nothing.
std::string Fraction(uint64_t count, uint64_t unit) {
  std::string digits = std::to_string(unit + count % unit);
  digits[0] = '.';
  return digits.substr(0, digits.find_last_not_of("0.") + 1);
}

std::string InUnit(uint64_t count, uint64_t unit, std::string_view symbol) {
  return fmt::format("{}{}{}", count / unit, Fraction(count, unit), symbol);
}

std::string FormatMagnitude(uint64_t nanoseconds) {
  if (nanoseconds == 0) {
    return "0s";
  }
  if (nanoseconds < 1'000) {
    return InUnit(nanoseconds, 1, "ns");
  }
  if (nanoseconds < 1'000'000) {
    return InUnit(nanoseconds, 1'000, "µs");
  }
  if (nanoseconds < kSecond) {
    return InUnit(nanoseconds, 1'000'000, "ms");
  }

  const uint64_t minutes = nanoseconds / (60 * kSecond);
  return (minutes >= 60 ? InUnit(minutes / 60, 1, "h") : "") +
         (minutes > 0 ? InUnit(minutes % 60, 1, "m") : "") +
         InUnit(nanoseconds % (60 * kSecond), kSecond, "s");
}

}  // namespace

std::string FormatDuration(Duration duration) {
  const auto count = static_cast<uint64_t>(duration.count());
  return duration.count() < 0 ? "-" + FormatMagnitude(-count) : FormatMagnitude(count);
}

std::string PrettyDuration::String() const {
  std::string text = FormatDuration(Value);
  if (const size_t dot = text.find('.'); dot != std::string::npos) {
    const size_t end = text.find_first_not_of("0123456789", dot + 1);
    const size_t kept = std::min(dot + 4, end);
    text.erase(kept, end - kept);
  }
  return text;
}

std::string FormatLocalTime(WallTime time, const char* pattern) {
  const time_t seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  std::tm local{};
  localtime_r(&seconds, &local);

  char text[64];
  return {text, std::strftime(text, sizeof(text), pattern, &local)};
}

std::string FormatRFC3339(WallTime time) {
  std::string zone = FormatLocalTime(time, "%z").insert(3, ":");
  const Duration fraction = time - std::chrono::floor<std::chrono::seconds>(time);
  return FormatLocalTime(time, "%FT%T") + Fraction(fraction.count(), kSecond) +
         (zone == "+00:00" ? "Z" : zone);
}

}  // namespace cv
