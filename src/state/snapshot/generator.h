#pragma once

#include "state/snapshot/disk_layer.h"

namespace cv::snapshot {

inline constexpr FixedError ErrAborted{"aborted"};

/// Brings the flat entries beyond the layer's marker, which it must have, in line with the tries at
/// its root. The marker follows each write, and is gone on success alone.
///
/// Heeds `stop` after each account or slot: saves the progress, and fails with `ErrAborted`.
Status Generate(DiskLayer& layer, GeneratorStats& stats, const std::stop_token& stop);

}  // namespace cv::snapshot
