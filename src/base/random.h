#pragma once

#include <functional>

#include "base/bytes.h"
#include "base/result.h"

namespace cv {

/// Fills a buffer with random bytes. Tests put a predictable one in its place.
using RandomSource = std::function<Status(ByteSpan)>;

/// The operating system's cryptographic generator.
Status SystemRandom(ByteSpan out);

}  // namespace cv
