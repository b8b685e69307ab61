#pragma once

#include "base/bytes.h"
#include "base/u256.h"

namespace cv::p256 {

/// Whether (r, s) is an ECDSA signature of `hash` by the key (x, y) on the NIST P-256 curve. False
/// for a key off the curve; a high `s` is as good as a low one.
bool Verify(ByteView hash, const U256& r, const U256& s, const U256& x, const U256& y);

}  // namespace cv::p256
