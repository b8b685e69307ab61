#pragma once

#include "base/log/handler.h"

namespace cv::log {
namespace internal {

inline void Collect(std::vector<Attr>&) {}

/// Keeps a key that has no value, and says so.
void Collect(std::vector<Attr>& attrs, std::string_view key);

template <class T, class... Rest>
void Collect(std::vector<Attr>& attrs, std::string_view key, const T& value, const Rest&... rest) {
  attrs.push_back({std::string(key), ValueOf(value)});
  Collect(attrs, rest...);
}

std::vector<Attr> AttrsOf(const auto&... items) {
  std::vector<Attr> attrs;
  Collect(attrs, items...);
  return attrs;
}

}  // namespace internal

/// Writes a message with alternating keys and values: `logger.Info("sent", "nonce", nonce)`.
/// Values are not converted unless the level is enabled. Immutable, and cheap to copy.
class Logger {
 public:
  explicit Logger(std::shared_ptr<log::Handler> handler = DiscardHandler())
      : handler_(std::move(handler)) {}

  const std::shared_ptr<log::Handler>& Handler() const { return handler_; }
  bool Enabled(Level level) const { return handler_->Enabled(level); }

  /// A logger that adds `items` to all it writes.
  Logger With(const auto&... items) const {
    return Logger(handler_->WithAttrs(internal::AttrsOf(items...)));
  }

  void Log(Level level, std::string_view message, const auto&... items) const {
    if (Enabled(level)) {
      Write(level, message, internal::AttrsOf(items...));
    }
  }

  void Trace(std::string_view text, const auto&... items) const { Log(LevelTrace, text, items...); }
  void Debug(std::string_view text, const auto&... items) const { Log(LevelDebug, text, items...); }
  void Info(std::string_view text, const auto&... items) const { Log(LevelInfo, text, items...); }
  void Warn(std::string_view text, const auto&... items) const { Log(LevelWarn, text, items...); }
  void Error(std::string_view text, const auto&... items) const { Log(LevelError, text, items...); }

  /// Ends the process with status 1 afterwards, whether or not anything was written.
  [[noreturn]] void Crit(std::string_view text, const auto&... items) const {
    Log(LevelCrit, text, items...);
    std::_Exit(1);
  }

  /// For attributes that are put together at run time.
  void Write(Level level, std::string_view message, std::vector<Attr> attrs) const;

 private:
  std::shared_ptr<log::Handler> handler_;
};

/// The logger of code that is given none. It discards everything until `SetDefault` is called.
Logger Root();
void SetDefault(Logger logger);

/// A child of the present root.
Logger New(const auto&... items) { return Root().With(items...); }

void Trace(std::string_view text, const auto&... items) { Root().Trace(text, items...); }
void Debug(std::string_view text, const auto&... items) { Root().Debug(text, items...); }
void Info(std::string_view text, const auto&... items) { Root().Info(text, items...); }
void Warn(std::string_view text, const auto&... items) { Root().Warn(text, items...); }
void Error(std::string_view text, const auto&... items) { Root().Error(text, items...); }
[[noreturn]] void Crit(std::string_view text, const auto&... items) { Root().Crit(text, items...); }

}  // namespace cv::log
