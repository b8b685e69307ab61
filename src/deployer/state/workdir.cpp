#include "deployer/state/workdir.h"

#include "base/documents.h"

namespace cv::deployer {
namespace {

Path IntentFile(const Path& workdir) { return (workdir / "intent.toml").lexically_normal(); }
Path StateFile(const Path& workdir) { return (workdir / "state.json").lexically_normal(); }

}  // namespace

Result<Intent> ReadIntent(const Path& workdir) {
  return LoadTOML<Intent>(IntentFile(workdir)).map_error(Wrap("failed to read intent file"));
}

Result<State> ReadState(const Path& workdir) {
  return LoadJSON<State>(StateFile(workdir)).map_error(Wrap("failed to read state file"));
}

Status WriteIntent(const Path& workdir, const Intent& intent) {
  return intent.WriteToFile(IntentFile(workdir));
}

Status WriteState(const Path& workdir, const State& state) {
  return state.WriteToFile(StateFile(workdir));
}

StateWriter WorkdirStateWriter(Path workdir) {
  return std::bind_front(WriteState, std::move(workdir));
}

}  // namespace cv::deployer
