#pragma once

#include <algorithm>

#include "base/bytes.h"

namespace cv::evm {

/// Fills `out` from `source` at `start`, reading zeros past its end.
inline void CopyPadded(ByteSpan out, ByteView source, uint64_t start) {
  const ByteView rest = source.subspan(std::min<uint64_t>(start, source.size()));
  const auto copied = std::copy_n(rest.begin(), std::min(rest.size(), out.size()), out.begin());
  std::fill(copied, out.end(), 0);
}

}  // namespace cv::evm
