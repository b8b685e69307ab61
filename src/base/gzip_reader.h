#pragma once

#include <memory>

#include "base/gzip.h"

struct z_stream_s;

namespace cv::gzip {

/// Unpacks a stream piece by piece, for content too large to hold.
class Reader {
 public:
  /// `data` must outlive the reader.
  explicit Reader(ByteView data);
  ~Reader();

  /// Gives some bytes; none means the end. Only then is it certain that the content was intact.
  Result<size_t> Read(ByteSpan out);

 private:
  std::unique_ptr<z_stream_s> stream_;
  ByteView unread_;
  bool finished_ = false;
};

}  // namespace cv::gzip
