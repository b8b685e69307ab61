#pragma once

#include <map>

#include "base/log/handler.h"
#include "base/mutex.h"

namespace cv::log {

/// Lines for people: level, time, message, and values that line up under one another.
class TerminalHandler final : public Handler {
 public:
  TerminalHandler(Sink sink, bool use_color, Level level = LevelMaxVerbosity)
      : sink_(std::move(sink)), use_color_(use_color), level_(level) {}

  bool Enabled(Level level) const override { return level >= level_; }
  void Handle(const Entry& entry) override;
  std::shared_ptr<Handler> WithAttrs(std::vector<Attr> attrs) const override;

  /// Forgets how wide each key's values have been.
  void ResetFieldPadding();

 private:
  void AppendColored(std::string_view text, int color) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void AppendAttr(const Attr& attr, int color, bool last) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const Sink sink_;
  const bool use_color_;
  const Level level_;
  std::vector<Attr> attrs_;

  Mutex mutex_;
  std::map<std::string, size_t> widths_ ABSL_GUARDED_BY(mutex_);
  std::string line_ ABSL_GUARDED_BY(mutex_);
};

/// How a value reads on a terminal.
std::string FormatValue(const Value& value);

}  // namespace cv::log
