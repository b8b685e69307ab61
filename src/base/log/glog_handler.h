/*
 * Puts a minimum level in front of another handler; a level must pass both this threshold and the
 * wrapped handler's own.
 */
#pragma once

#include "base/log/handler.h"

namespace cv::log {

/// A verbosity filter in front of another handler.
class GlogHandler final : public Handler {
 public:
  explicit GlogHandler(std::shared_ptr<Handler> origin, Level level = LevelInfo)
      : origin_(std::move(origin)), level_(level) {}

  bool Enabled(Level level) const override { return level >= level_ && origin_->Enabled(level); }
  // Does not test the level, so callers ask `Enabled` first, as `Logger::Write` does.
  void Handle(const Entry& entry) override { origin_->Handle(entry); }

  std::shared_ptr<Handler> WithAttrs(std::vector<Attr> attrs) const override {
    // The wrapped handler stores the attributes; the new filter keeps the threshold.
    return std::make_shared<GlogHandler>(origin_->WithAttrs(std::move(attrs)), level_);
  }

 private:
  const std::shared_ptr<Handler> origin_;
  const Level level_;
};

}  // namespace cv::log
