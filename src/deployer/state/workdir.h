#pragma once

#include <functional>

#include "deployer/state/state.h"

// The two files of a work directory.
namespace cv::deployer {

inline constexpr mode_t kWorkdirFileMode = 0755;

/// The empty file whose lock a command that writes the directory holds. It is never removed: a run
/// that found it gone would lock a new file while another run still holds the old one.
inline constexpr std::string_view kWorkdirLockFile = ".lock";

Result<Intent> ReadIntent(const Path& workdir);
Result<State> ReadState(const Path& workdir);
Status WriteIntent(const Path& workdir, const Intent& intent);

/// Removes first the temporary files that killed writes of the two files left.
Status WriteState(const Path& workdir, const State& state);

/// Takes the directory's exclusive lock, which lasts while the returned file is open, or fails at
/// once if another process holds it. The lock is advisory: only these commands honour it.
Result<File> LockWorkdir(const Path& workdir);

/// Keeps a state where the next run finds it.
using StateWriter = std::function<Status(const State&)>;

StateWriter WorkdirStateWriter(Path workdir);

}  // namespace cv::deployer
