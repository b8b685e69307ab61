/*
 * Provides handlers that write JSON or logfmt lines, one that drops everything, and a sink for
 * file descriptors. A `LineHandler` gathers time, level, message and attributes into one list, has
 * its formatter turn that into a line, and passes the line to its sink. It takes no lock itself,
 * so the sink has to cope with concurrent calls.
 */
#include "base/log/handler.h"

#include <cmath>

#include "base/file.h"
#include "base/json/encode.h"
#include "base/mutex.h"
#include "base/text.h"

namespace cv::log {
namespace {

class Discard final : public Handler {
 public:
  bool Enabled(Level) const override { return false; }
  void Handle(const Entry&) override {}
  std::shared_ptr<Handler> WithAttrs(std::vector<Attr>) const override { return DiscardHandler(); }
};

std::string_view KeyOf(const Attr& attr) {
  // Both name and type must match: a "time" that holds a string keeps its key.
  const bool is_time = attr.Key == "time" && std::holds_alternative<WallTime>(attr.Value);
  return is_time ? "t" : std::string_view(attr.Key);
}

std::string PlainText(const Value& value) {
  const auto text_of = []<class T>(const T& held) -> std::string {
    if constexpr (std::same_as<T, std::monostate>) {
      return "<nil>";
    } else if constexpr (std::same_as<T, WallTime>) {
      return FormatLocalTime(held, "%FT%T%z");
    } else if constexpr (std::same_as<T, Abbreviated>) {
      return held.Full;
    } else {
      return fmt::format("{}", held);
    }
  };
  return std::visit(text_of, value);
}

std::string LogfmtText(std::string_view text) {
  std::string quoted = Quote(text);
  // A difference of two means that quoting added nothing but the quotation marks, so no character
  // needed an escape. Empty text, spaces and "=" are quoted regardless, as they would blur where a
  // pair ends.
  const bool plain = !text.empty() && quoted.size() == text.size() + 2 &&
                     text.find_first_of(" =") == std::string_view::npos;
  return plain ? std::string(text) : quoted;
}

std::string LogfmtLine(const std::vector<Attr>& attrs) {
  std::vector<std::string> pairs;
  pairs.reserve(attrs.size());
  for (const Attr& attr : attrs) {
    pairs.push_back(LogfmtText(KeyOf(attr)) + "=" + LogfmtText(PlainText(attr.Value)));
  }
  return fmt::format("{}\n", fmt::join(pairs, " "));
}

std::string JSONLine(const std::vector<Attr>& attrs) {
  json::Writer writer;
  writer.BeginObject();
  for (const Attr& attr : attrs) {
    const auto write = [&]<class T>(const T& held) {
      if constexpr (std::is_arithmetic_v<T>) {
        // JSON has no NaN or infinity, so these fall through and become strings. The cast serves
        // the test alone; the number is encoded in its own type, and large integers keep their
        // digits.
        if (std::isfinite(static_cast<double>(held))) {
          return json::Encode(writer, held);
        }
      } else if constexpr (std::same_as<T, WallTime>) {
        return writer.WriteString(FormatRFC3339(held));
      }
      // Reached by the remaining types as well: a missing value becomes the string "<nil>" rather
      // than a JSON null, and a `BigInt` is a string too.
      writer.WriteString(PlainText(attr.Value));
    };
    writer.Key(KeyOf(attr));
    std::visit(write, attr.Value);
  }
  writer.EndObject();
  return Must(writer.Finish()) + '\n';
}

/// The machine-readable formats, in which time, level and message are attributes like the rest.
class LineHandler final : public Handler {
 public:
  using Formatter = std::string(const std::vector<Attr>&);

  LineHandler(Formatter* format, Sink sink, Level level)
      : format_(format), sink_(std::move(sink)), level_(level) {}

  bool Enabled(Level level) const override { return level >= level_; }

  void Handle(const Entry& entry) override {
    std::vector<Attr> attrs = {
        {"t", entry.Time}, {"lvl", std::string(LevelString(entry.Level))}, {"msg", entry.Message}};
    // The handler's attributes precede the entry's, as `WithAttrs` promises. Keys are not merged,
    // so a repeated key appears twice in the line.
    attrs.insert(attrs.end(), attrs_.begin(), attrs_.end());
    attrs.insert(attrs.end(), entry.Attrs.begin(), entry.Attrs.end());
    sink_(format_(attrs));
  }

  std::shared_ptr<Handler> WithAttrs(std::vector<Attr> attrs) const override {
    // Copies formatter, sink, level and earlier attributes. The parent is left as it was, so
    // loggers that share it don't see the additions.
    auto child = std::make_shared<LineHandler>(*this);
    child->attrs_.insert(child->attrs_.end(), attrs.begin(), attrs.end());
    return child;
  }

 private:
  Formatter* format_;
  Sink sink_;
  Level level_;
  std::vector<Attr> attrs_;
};

}  // namespace

Sink DescriptorSink(int descriptor) {
  // A `std::function` may be copied, and `WithAttrs` does so. The shared pointer gives all copies
  // the same mutex, which keeps lines from related handlers from interleaving.
  return [descriptor, mutex = std::make_shared<Mutex>()](std::string_view line) {
    const MutexLock lock(*mutex);
    (void)WriteAll(descriptor, AsBytes(line), "log");
  };
}

std::shared_ptr<Handler> DiscardHandler() { return std::make_shared<Discard>(); }

std::shared_ptr<Handler> JSONHandler(Sink sink, Level level) {
  return std::make_shared<LineHandler>(JSONLine, std::move(sink), level);
}

std::shared_ptr<Handler> LogfmtHandler(Sink sink, Level level) {
  return std::make_shared<LineHandler>(LogfmtLine, std::move(sink), level);
}

}  // namespace cv::log
