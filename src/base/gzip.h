#pragma once

#include <string>

#include "base/bytes.h"
#include "base/file.h"
#include "base/result.h"

namespace cv::gzip {

inline constexpr FixedError ErrHeader{"gzip: invalid header"};
inline constexpr FixedError ErrCorrupt{"gzip: truncated or corrupt data"};
inline constexpr FixedError ErrTooLarge{"gzip: content is too large"};

inline constexpr int kDefaultLevel = 6;

Bytes Compress(ByteView data, int level = kDefaultLevel);

/// Whether `data` begins as a gzip stream does.
Status CheckHeader(ByteView data);

/// Unpacks every member of a stream.
Result<std::string> Decompress(ByteView data, size_t max_size = kMaxDocumentSize);

}  // namespace cv::gzip
