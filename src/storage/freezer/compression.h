#pragma once

#include "base/bytes.h"
#include "base/result.h"

// Snappy's block format.
namespace cv::storage {

/// The block lies in `buffer`, which only ever grows so that it can be reused.
ByteView Compress(ByteView item, Bytes& buffer);

Result<Bytes> Decompress(ByteView block);

}  // namespace cv::storage
