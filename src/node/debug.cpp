/*
 * Keeps one profiling state and one log handler for the whole process, each built by the first
 * call that asks for it, which C++ makes thread-safe for local statics.
 */
#include "node/debug.h"

#include <unistd.h>

#include "base/log/glog_handler.h"
#include "base/log/terminal_handler.h"

namespace cv::debug {

HandlerT& Handler() {
  static HandlerT handler;
  return handler;
}

const std::shared_ptr<log::Handler>& Glogger() {
  static const std::shared_ptr<log::Handler> handler = std::make_shared<log::GlogHandler>(
      std::make_shared<log::TerminalHandler>(log::DescriptorSink(STDERR_FILENO),
                                             /*use_color=*/false));
  return handler;
}

}  // namespace cv::debug
