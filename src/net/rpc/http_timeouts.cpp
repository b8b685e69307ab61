#include "net/rpc/http_timeouts.h"

namespace cv::rpc {

std::optional<Duration> ContextRequestTimeout(const Context& context, const HTTPTimeouts& server) {
  // A call that has run out of time must still be told so, before the server cuts it off.
  constexpr std::chrono::milliseconds kTimeToAnswer(100);

  std::optional<Duration> timeout;
  if (context.Deadline() != kNoDeadline) {
    timeout = context.Deadline() - context.Now();
  }
  if (server.WriteTimeout > Duration::zero()) {
    timeout = std::min(timeout.value_or(Duration::max()), server.WriteTimeout - kTimeToAnswer);
  }
  return timeout;
}

}  // namespace cv::rpc
