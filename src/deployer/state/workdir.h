#pragma once

#include <functional>

#include "deployer/state/state.h"

// The two files of a work directory.
namespace cv::deployer {

inline constexpr mode_t kWorkdirFileMode = 0755;

Result<Intent> ReadIntent(const Path& workdir);
Result<State> ReadState(const Path& workdir);
Status WriteIntent(const Path& workdir, const Intent& intent);
Status WriteState(const Path& workdir, const State& state);

/// Keeps a state where the next run finds it.
using StateWriter = std::function<Status(const State&)>;

StateWriter WorkdirStateWriter(Path workdir);

}  // namespace cv::deployer
