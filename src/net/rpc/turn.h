#pragma once

#include <variant>

#include "base/channel.h"

namespace cv::rpc {

/// A lock whose wait observes a context, and which any thread may give back.
class Turn {
 public:
  Status Take(const Context& context) { return token_.Send(context, {}); }
  void Release() { token_.TryReceive(); }

 private:
  Channel<std::monostate> token_{1};
};

}  // namespace cv::rpc
