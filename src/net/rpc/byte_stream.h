#pragma once

#include "net/rpc/codec.h"

// The connections that carry JSON texts, a line each, over a plain stream of bytes.
namespace cv::rpc {

/// Connects to the local socket at `path`.
Result<std::shared_ptr<Codec>> ConnectIPC(const Context& context, const std::string& path);

/// Talks over two descriptors, such as standard input and output, which stay open afterwards.
/// Writes have no deadline.
Result<std::shared_ptr<Codec>> ConnectIO(int input, int output);

}  // namespace cv::rpc
