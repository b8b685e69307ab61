#include "deployer/state/workdir.h"

#include "base/documents.h"

namespace cv::deployer {

Result<Intent> ReadIntent(const Path& workdir) {
  return LoadTOML<Intent>(workdir / kIntentFile).map_error(Wrap("failed to read intent file"));
}

Result<State> ReadState(const Path& workdir) {
  return LoadJSON<State>(workdir / kStateFile).map_error(Wrap("failed to read state file"));
}

Status WriteState(const Path& workdir, const State& state) {
  return state.WriteToFile(workdir / kStateFile);
}

StateWriter WorkdirStateWriter(Path workdir) {
  return std::bind_front(WriteState, std::move(workdir));
}

}  // namespace cv::deployer
