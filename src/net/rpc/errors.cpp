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

/// The moment of a day given by its fields, and the time of day "08:49:37"; none if they are no
/// date.
std::optional<std::chrono::sys_seconds> Moment(std::optional<int> year, std::string_view month_name,
                                               std::string_view day_figure,
                                               std::string_view time_of_day) {
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto* month = std::ranges::find(kMonths, month_name);
  const std::optional<int> day = SmallFigure(day_figure, 2);
  const std::vector<std::string_view> clock = Split(time_of_day, ":");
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

/// The moment of an HTTP date: in its preferred form, "Sun, 06 Nov 1994 08:49:37 GMT", or in either
/// of the two older ones that a recipient must read too, "Sunday, 06-Nov-94 08:49:37 GMT" and
/// "Sun Nov  6 08:49:37 1994". The older form's year of two digits is the latest such year that is
/// no more than fifty years after `this_year`. In whole seconds, which reach further than the
/// clock's figures do: any year of four digits fits.
std::optional<std::chrono::sys_seconds> ParseHTTPDate(std::string_view text, int this_year) {
  // The day's name and the zone say nothing that the rest doesn't.
  std::vector<std::string_view> words;
  for (const std::string_view word : Split(text, " ")) {
    if (!word.empty()) {
      words.push_back(word);
    }
  }
  if (words.size() == 6 && words[5] == "GMT" && Split(text, " ").size() == 6) {
    return Moment(SmallFigure(words[3], 4), words[2], words[1], words[4]);
  }
  if (words.size() == 4 && words[3] == "GMT" && words[0].ends_with(',')) {
    const std::vector<std::string_view> date = Split(words[1], "-");
    if (date.size() != 3 || date[2].size() != 2) {
      return std::nullopt;
    }
    std::optional<int> year = SmallFigure(date[2], 2);
    if (year) {
      const int century = this_year - this_year % 100;
      *year += *year + century > this_year + 50 ? century - 100 : century;
    }
    return Moment(year, date[1], date[0], words[2]);
  }
  if (words.size() == 5 && !words[0].ends_with(',')) {
    return Moment(SmallFigure(words[4], 4), words[1], words[2], words[3]);
  }
  return std::nullopt;
}

/// The year of `now`.
int YearOf(WallTime now) {
  return int(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year());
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

bool IsMethodUnsupported(const Error& error) {
  const auto* coded = error.As<JSONError>();
  if (coded == nullptr) {
    return false;
  }
  if (coded->Code == kMethodNotFound) {
    return true;
  }
  // Gateways and providers word it each their own way, under codes of their own.
  const std::string message = ToLower(coded->Message);
  if (!Contains(message, "method")) {
    return false;
  }
  constexpr std::string_view kSayings[] = {"not found",      "not supported", "unsupported",
                                           "does not exist", "not available", "not implemented",
                                           "unknown method", "not allowed"};
  return std::ranges::any_of(kSayings,
                             [&](std::string_view saying) { return Contains(message, saying); });
}

std::string FormatErrorData(const json::Value& data) {
  constexpr size_t kLimit = 1024;

  const std::string text = data.String();
  const std::string line = text + "\n";
  return line.size() < kLimit ? text : line.substr(0, kLimit) + "... (truncated)";
}

}  // namespace cv::rpc

namespace cv::rpc {

bool IsUnanswered(const Error& error) {
  return error.As<ExchangeFailure>() != nullptr || error.As<BrokenAnswer>() != nullptr ||
         error.As<HTTPError>() != nullptr;
}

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
  if (const std::optional<std::chrono::sys_seconds> moment = ParseHTTPDate(text, YearOf(now))) {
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
  if (!asked.empty() && !ParseSeconds(asked) &&
      !ParseHTTPDate(asked, YearOf(std::chrono::system_clock::now()))) {
    text += fmt::format(
        " (the node asked to wait \"{}\", which is neither a number of seconds nor an HTTP date)",
        Quoted(asked));
  }
  return text;
}

}  // namespace cv::rpc
