/*
 * Names the errors of the freezer's stores and tables once, so that the versions on disk and in
 * memory report the same condition alike.
 */
#pragma once

#include "base/result.h"

namespace cv::storage {

inline constexpr FixedError ErrClosed{"closed"};
inline constexpr FixedError ErrOutOfBounds{"out of bounds"};
inline constexpr FixedError ErrOutOrderInsertion{"the append operation is out-order"};
// Checked before `ErrClosed`, so a read-only store reports this even after it was closed.
inline constexpr FixedError ErrReadOnly{"read only"};
inline constexpr FixedError ErrUnknownTable{"unknown table"};
inline constexpr FixedError ErrSymlinkDatadir{"symbolic link datadir is not supported"};
inline constexpr FixedError ErrTruncationBelowTail{"truncation below tail"};
inline constexpr FixedError ErrTruncationAboveHead{"truncation above head"};

}  // namespace cv::storage
