#include "net/rpc/errors.h"

#include <array>

#include "base/text.h"

namespace cv::rpc {
namespace {

/// A year is longer than any caller waits, and keeps the figure of a wait from overflowing.
constexpr std::chrono::seconds kLongestWait = std::chrono::days(365);

/// The longest part of a header that a message quotes; a longer one is cut there.
constexpr size_t kLongestQuoted = 40;

/// A figure of decimal digits only, as the fields of an HTTP date and a number of seconds are: no
/// sign, no space, no point.
bool IsDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

/// A field of a date, of at most `most_digits` digits.
std::optional<int> SmallFigure(std::string_view text, size_t most_digits) {
  return IsDigits(text) && text.size() <= most_digits ? ParseInteger<int>(text) : std::nullopt;
}

/// The seconds of a "Retry-After" that gives them, however large: a figure past a year stands for
/// a year, and can't overflow.
std::optional<std::chrono::seconds> ParseSeconds(std::string_view text) {
  if (!IsDigits(text)) {
    return std::nullopt;
  }
  const std::optional<int64_t> seconds = ParseInteger<int64_t>(text);
  return seconds && *seconds < kLongestWait.count() ? std::chrono::seconds(*seconds) : kLongestWait;
}

/// The moment of an HTTP date in its preferred form, "Sun, 06 Nov 1994 08:49:37 GMT". In whole
/// seconds, which reach further than the clock's figures do: any year of four digits fits.
std::optional<std::chrono::sys_seconds> ParseHTTPDate(std::string_view text) {
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The day's name and the zone say nothing that the rest doesn't.
  const std::vector<std::string_view> words = Split(text, " ");
  if (words.size() != 6 || words[5] != "GMT") {
    return std::nullopt;
  }
  const auto* month = std::ranges::find(kMonths, words[2]);
  const std::optional<int> day = SmallFigure(words[1], 2);
  const std::optional<int> year = SmallFigure(words[3], 4);
  const std::vector<std::string_view> clock = Split(words[4], ":");
  if (month == kMonths.end() || !day || !year || clock.size() != 3) {
    return std::nullopt;
  }
  const std::optional<int> hours = SmallFigure(clock[0], 2);
  const std::optional<int> minutes = SmallFigure(clock[1], 2);
  const std::optional<int> seconds = SmallFigure(clock[2], 2);
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(unsigned(month - kMonths.begin() + 1)),
                                         std::chrono::day(unsigned(*day))};
  if (!date.ok() || !hours || !minutes || !seconds || *hours > 23 || *minutes > 59 ||
      *seconds > 60) {
    return std::nullopt;
  }
  return std::chrono::sys_days(date) + std::chrono::hours(*hours) + std::chrono::minutes(*minutes) +
         std::chrono::seconds(*seconds);
}

/// A header's value for a message, cut short if it is long.
std::string Quoted(std::string_view text) {
  return text.size() <= kLongestQuoted
             ? std::string(text)
             : fmt::format("{}... ({} characters)", text.substr(0, kLongestQuoted), text.size());
}

}  // namespace

std::string JSONError::String() const {
  return Message.empty() ? fmt::format("json-rpc error {}", Code) : Message;
}

Error CodedError(ErrorCode code, std::string_view message) {
  return ErrorFrom(JSONError{.Code = code, .Message = std::string(message)});
}

bool IsNotificationsUnsupported(const Error& error) {
  const auto* coded = error.As<JSONError>();
  return coded != nullptr &&
         (coded->Code == kMethodNotFound || coded->Code == kLegacyNotificationsUnsupported);
}

std::string FormatErrorData(const json::Value& data) {
  constexpr size_t kLimit = 1024;

  const std::string text = data.String();
  const std::string line = text + "\n";
  return line.size() < kLimit ? text : line.substr(0, kLimit) + "... (truncated)";
}

}  // namespace cv::rpc

namespace cv::rpc {

bool IsTransient(const Error& error) {
  if (error.As<ExchangeFailure>() != nullptr || error.As<BrokenAnswer>() != nullptr) {
    return true;
  }
  const auto* answer = error.As<HTTPError>();
  if (answer == nullptr) {
    return false;
  }
  const int code = answer->StatusCode;
  return code == 408 || code == 429 || code == 502 || code == 503 || code == 504;
}

std::optional<AskedWait> RetryAfter(const Error& error, WallTime now) {
  const auto* answer = error.As<HTTPError>();
  if (answer == nullptr) {
    return std::nullopt;
  }
  const std::string_view text = TrimSpace(answer->RetryAfter);
  // What the node asked is named as it put it; the clock's form of a wait too where it is within
  // the year, past which it would say only what the tool takes it for.
  if (const std::optional<std::chrono::seconds> seconds = ParseSeconds(text)) {
    std::string asked = fmt::format("{} seconds", Quoted(text));
    if (*seconds >= std::chrono::minutes(1) && *seconds < kLongestWait) {
      asked += fmt::format(" ({})", FormatDuration(*seconds));
    }
    return AskedWait{.Wait = *seconds, .Asked = std::move(asked)};
  }
  if (const std::optional<std::chrono::sys_seconds> moment = ParseHTTPDate(text)) {
    const auto whole_now = std::chrono::floor<std::chrono::seconds>(now);
    const std::chrono::seconds left = *moment - whole_now;
    if (left >= kLongestWait) {
      return AskedWait{.Wait = kLongestWait, .Asked = fmt::format("until {}", text)};
    }
    const Duration wait = std::max(Duration::zero(), Duration(left) - (now - whole_now));
    return AskedWait{.Wait = wait,
                     .Asked = fmt::format("until {} (in {})", text, FormatDuration(wait))};
  }
  return std::nullopt;
}

std::string HTTPError::String() const {
  std::string text = Body.empty() ? Status : Status + ": " + Body;
  const std::string_view asked = TrimSpace(RetryAfter);
  // A date or a figure that can be read may still be one that the tool refuses; that is said by
  // the retries, which know their bounds.
  if (!asked.empty() && !ParseSeconds(asked) && !ParseHTTPDate(asked)) {
    text += fmt::format(
        " (the node asked to wait \"{}\", which is neither a number of seconds nor an HTTP date)",
        Quoted(asked));
  }
  return text;
}

}  // namespace cv::rpc
