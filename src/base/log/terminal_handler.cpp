/*
 * Formats an entry as one line for a terminal: level, local time, message, then key=value pairs
 * padded into columns. `Handle` builds the line in a reused buffer and calls the sink under the
 * mutex, which also guards the remembered column widths. These widths grow as entries pass
 * through, so the layout depends on what was logged before.
 */
#include "base/log/terminal_handler.h"

#include "base/text.h"

namespace cv::log {
namespace {

constexpr size_t kMessageWidth = 40;
constexpr size_t kMaxValueWidth = 40;

std::string EscapeMessage(std::string_view message) {
  const auto is_plain = [](char c) {
    // Tabs and line breaks pass unchanged, so a message may span several lines. An "=" forces
    // quotes, lest the message look like a pair.
    return c == '\t' || c == '\n' || c == '\r' || (c >= ' ' && c <= '~' && c != '=');
  };
  return std::ranges::all_of(message, is_plain) ? std::string(message) : Quote(message);
}

std::string EscapeText(std::string_view text) {
  // Taking the byte as unsigned puts those of non-ASCII text above "~"; as a signed char they
  // would be negative.
  const auto needs_escapes = [](uint8_t c) { return c < ' ' || c == '!' || c == '"' || c > '~'; };
  if (std::ranges::any_of(text, needs_escapes)) {
    return Quote(text);
  }
  const bool needs_quotes = text.find_first_of(" =") != std::string_view::npos;
  return needs_quotes ? fmt::format("\"{}\"", text) : std::string(text);
}

/// Puts commas into a number of six digits or more.
std::string Grouped(std::string number) {
  const size_t sign = number.starts_with('-') ? 1 : 0;
  // Five digits stay as they are: "12345", but "-123,456". Working from the right keeps the
  // positions still to come valid: "1234567" becomes "1234,567", then "1,234,567".
  if (number.size() >= sign + 6) {
    for (size_t end = number.size(); end > sign + 3; end -= 3) {
      number.insert(end - 3, ",");
    }
  }
  return number;
}

size_t CountCodePoints(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts a character of several
  // bytes once.
  return std::ranges::count_if(text, [](uint8_t c) { return (c & 0xC0) != 0x80; });
}

}  // namespace

std::string FormatValue(const Value& value) {
  const auto format = []<class T>(const T& held) -> std::string {
    if constexpr (std::same_as<T, std::monostate>) {
      return "<nil>";
    } else if constexpr (std::same_as<T, std::string>) {
      return EscapeText(held);
    } else if constexpr (std::same_as<T, Abbreviated>) {
      return EscapeText(held.Short);
    } else if constexpr (std::same_as<T, WallTime>) {
      return FormatLocalTime(held, "%FT%T%z");
    } else if constexpr (std::same_as<T, double>) {
      return fmt::format("{:.3f}", held);
    } else if constexpr (std::same_as<T, bool>) {
      return fmt::format("{}", held);
    } else {
      return Grouped(fmt::format("{}", held));
    }
  };
  return std::visit(format, value);
}

void TerminalHandler::Handle(const Entry& entry) {
  const int color = use_color_ ? LevelColor(entry.Level) : 0;
  const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(entry.Time);
  const std::string message = EscapeMessage(entry.Message);
  // Counts down over both lists, so that the last attribute is known and gets no trailing spaces.
  size_t attrs_left = attrs_.size() + entry.Attrs.size();

  const MutexLock lock(mutex_);
  line_.clear();
  AppendColored(LevelAlignedString(entry.Level), color);
  fmt::format_to(std::back_inserter(line_), "[{}.{:03}] {}",
                 FormatLocalTime(entry.Time, "%m-%d|%T"),
                 milliseconds.time_since_epoch().count() % 1000, message);
  // A message of 12 bytes gets 28 spaces. Without attributes there is nothing to line up, and the
  // line ends at the message.
  if (attrs_left > 0 && message.size() < kMessageWidth) {
    line_.append(kMessageWidth - message.size(), ' ');
  }

  for (const Attr& attr : attrs_) {
    AppendAttr(attr, color, --attrs_left == 0);
  }
  for (const Attr& attr : entry.Attrs) {
    AppendAttr(attr, color, --attrs_left == 0);
  }
  line_ += '\n';
  sink_(line_);
}

std::shared_ptr<Handler> TerminalHandler::WithAttrs(std::vector<Attr> attrs) const {
  // The child shares the sink's target but has its own mutex and starts with no widths, so its
  // columns adapt separately.
  auto child = std::make_shared<TerminalHandler>(sink_, use_color_, level_);
  child->attrs_ = attrs_;
  std::ranges::move(attrs, std::back_inserter(child->attrs_));
  return child;
}

void TerminalHandler::ResetFieldPadding() {
  const MutexLock lock(mutex_);
  widths_.clear();
}

void TerminalHandler::AppendColored(std::string_view text, int color) {
  if (color == 0) {
    line_ += text;
  } else {
    fmt::format_to(std::back_inserter(line_), "\x1b[{}m{}\x1b[0m", color, text);
  }
}

void TerminalHandler::AppendAttr(const Attr& attr, int color, bool last) {
  const std::string value = FormatValue(attr.Value);
  line_ += ' ';
  AppendColored(EscapeText(attr.Key), color);
  line_ += '=';
  line_ += value;

  const size_t width = CountCodePoints(value);
  // A key seen for the first time starts at width 0.
  size_t& widest = widths_[attr.Key];
  // Values wider than 40 are printed in full but don't widen the column, so one long value leaves
  // later lines compact.
  if (width > widest && width <= kMaxValueWidth) {
    widest = width;
  }
  // With a widest value of 8, one of 5 is followed by 3 spaces.
  if (!last && width < widest) {
    line_.append(widest - width, ' ');
  }
}

}  // namespace cv::log
