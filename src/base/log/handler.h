#pragma once

#include <functional>
#include <memory>

#include "base/log/entry.h"

namespace cv::log {

/// Turns entries into output. Any thread may call a handler.
class Handler {
 public:
  virtual ~Handler() = default;

  virtual bool Enabled(Level level) const = 0;
  virtual void Handle(const Entry& entry) = 0;

  /// A new handler that puts `attrs` before those of every entry.
  virtual std::shared_ptr<Handler> WithAttrs(std::vector<Attr> attrs) const = 0;
};

/// Takes one whole line at a time, from any thread.
using Sink = std::function<void(std::string_view line)>;

/// Writes to a file descriptor. Failures are dropped: logging never fails its caller.
Sink DescriptorSink(int descriptor);

std::shared_ptr<Handler> DiscardHandler();

/// One JSON object a line, beginning with the keys "t", "lvl" and "msg".
std::shared_ptr<Handler> JSONHandler(Sink sink, Level level = LevelMaxVerbosity);

/// One line of key=value pairs, beginning with the same keys.
std::shared_ptr<Handler> LogfmtHandler(Sink sink, Level level = LevelMaxVerbosity);

}  // namespace cv::log
