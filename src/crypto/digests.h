/*
 * Declares two one-shot hashes that return their digests by value.
 */
#pragma once

#include "base/hash.h"

namespace cv::crypto {

Hash Sha256(ByteView data);
FixedBytes<20> Ripemd160(ByteView data);

}  // namespace cv::crypto
