#pragma once

#include "state/snapshot/diff_layer.h"

namespace cv::snapshot {

/// Writes a diff layer into the disk layer that it rests on directly. That one turns stale; the
/// result takes its place, and goes on with its generation. A failed write ends the process, and
/// leaves the store without a snapshot root if it leaves it changed.
std::shared_ptr<DiskLayer> DiffToDisk(const DiffLayer& bottom);

}  // namespace cv::snapshot
