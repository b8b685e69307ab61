#include "base/gzip_reader.h"

#include <climits>

#define ZLIB_CONST
#include <zlib.h>

namespace cv::gzip {

Reader::Reader(ByteView data) : stream_(std::make_unique<z_stream>()), unread_(data) {
  constexpr int kGzipFraming = 16;
  if (inflateInit2(stream_.get(), MAX_WBITS + kGzipFraming) != Z_OK) {
    Panic("gzip: cannot make a decompressor");
  }
}

Reader::~Reader() { inflateEnd(stream_.get()); }

Result<size_t> Reader::Read(ByteSpan out) {
  stream_->next_out = out.data();
  stream_->avail_out = std::min<size_t>(out.size(), UINT_MAX);

  while (!finished_ && stream_->avail_out > 0) {
    stream_->next_in = unread_.data();
    stream_->avail_in = std::min<size_t>(unread_.size(), UINT_MAX);
    const int result = inflate(stream_.get(), Z_NO_FLUSH);
    unread_ = unread_.subspan(stream_->next_in - unread_.data());

    if (result == Z_STREAM_END) {
      finished_ = unread_.empty();
      inflateReset(stream_.get());  // Another member may follow.
    } else if (result != Z_OK) {
      return ErrCorrupt;
    }
  }
  return static_cast<size_t>(stream_->next_out - out.data());
}

}  // namespace cv::gzip
