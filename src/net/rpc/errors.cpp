#include "net/rpc/errors.h"

#include <array>

#include "base/text.h"

namespace cv::rpc {
namespace {

/// A year is longer than any caller waits, and keeps the figure of a wait from overflowing.
constexpr std::chrono::seconds kLongestWait = std::chrono::days(365);

/// The moment of an HTTP date in its preferred form, "Sun, 06 Nov 1994 08:49:37 GMT". In whole
/// seconds, which reach further than the clock's figures do.
std::optional<std::chrono::sys_seconds> ParseHTTPDate(std::string_view text) {
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The day's name and the zone say nothing that the rest doesn't.
  const std::vector<std::string_view> words = Split(TrimSpace(text), " ");
  if (words.size() != 6 || words[5] != "GMT") {
    return std::nullopt;
  }
  const auto* month = std::ranges::find(kMonths, words[2]);
  const std::optional<int> day = ParseInteger<int>(words[1]);
  const std::optional<int> year = ParseInteger<int>(words[3]);
  const std::vector<std::string_view> clock = Split(words[4], ":");
  if (month == kMonths.end() || !day || !year || clock.size() != 3) {
    return std::nullopt;
  }
  const std::optional<int> hours = ParseInteger<int>(clock[0]);
  const std::optional<int> minutes = ParseInteger<int>(clock[1]);
  const std::optional<int> seconds = ParseInteger<int>(clock[2]);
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

std::optional<Duration> RetryAfter(const Error& error, WallTime now) {
  const auto* answer = error.As<HTTPError>();
  if (answer == nullptr || answer->RetryAfter.empty()) {
    return std::nullopt;
  }
  const std::string_view text = TrimSpace(answer->RetryAfter);
  if (const std::optional<int64_t> seconds = ParseInteger<int64_t>(text)) {
    return *seconds < 0
               ? std::nullopt
               : std::optional<Duration>(std::min(std::chrono::seconds(*seconds), kLongestWait));
  }
  if (const std::optional<std::chrono::sys_seconds> moment = ParseHTTPDate(text)) {
    const auto whole_now = std::chrono::floor<std::chrono::seconds>(now);
    const std::chrono::seconds left = *moment - whole_now;
    if (left > kLongestWait) {
      return kLongestWait;
    }
    return std::max(Duration::zero(), Duration(left) - (now - whole_now));
  }
  return std::nullopt;
}

}  // namespace cv::rpc
