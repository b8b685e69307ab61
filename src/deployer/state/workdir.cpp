#include "deployer/state/workdir.h"

#include <fcntl.h>
#include <sys/file.h>

#include "base/documents.h"
#include "base/output.h"

namespace cv::deployer {
namespace {

Path IntentFile(const Path& workdir) { return (workdir / "intent.toml").lexically_normal(); }
Path StateFile(const Path& workdir) { return (workdir / "state.json").lexically_normal(); }

/// The failure to read a file of the work directory: for one that doesn't exist, which `init`
/// makes, the path once and what to run.
Error ReadFailure(const Error& error, const Path& workdir, const Path& file) {
  if (IsNotExist(error)) {
    return Errorf("{} doesn't exist: run \"cv-deployer init --workdir {}\" to make it",
                  Quote(file.native()), workdir.native());
  }
  return error;
}

}  // namespace

Result<Intent> ReadIntent(const Path& workdir) {
  return LoadTOML<Intent>(IntentFile(workdir)).map_error([&](const Error& error) {
    return ReadFailure(error, workdir, IntentFile(workdir)).Wrap("failed to read intent file");
  });
}

Result<State> ReadState(const Path& workdir) {
  State state = CV_TRY(LoadJSON<State>(StateFile(workdir)).map_error([&](const Error& error) {
    return ReadFailure(error, workdir, StateFile(workdir));
  }),
                       "failed to read state file");
  state.TakeEarlierTransactions();
  return state;
}

Status WriteIntent(const Path& workdir, const Intent& intent) {
  return intent.WriteToFile(IntentFile(workdir));
}

Status WriteState(const Path& workdir, const State& state) {
  // A run that was killed while it wrote a file of the work directory left its temporary file,
  // which no one else would ever remove.
  AtomicWriter::RemoveLeftovers(IntentFile(workdir));
  AtomicWriter::RemoveLeftovers(StateFile(workdir));
  return state.WriteToFile(StateFile(workdir));
}

Result<File> LockWorkdir(const Path& workdir) {
  // A file rather than the directory itself: where locks are byte ranges underneath, as over NFS,
  // an exclusive one needs a descriptor open for writing, which a directory never has.
  File file =
      CV_TRY(File::Open((workdir / kWorkdirLockFile).lexically_normal(), O_RDWR | O_CREAT, 0644),
             "failed to lock work directory {}", workdir.native());
  if (flock(file.Descriptor(), LOCK_EX | LOCK_NB) < 0) {
    const int code = errno;
    if (code == EWOULDBLOCK) {
      return Errorf("work directory {} is in use by another run", workdir.native());
    }
    return SystemError("flock " + file.Name().native(), code)
        .Wrap(fmt::format("failed to lock work directory {}", workdir.native()));
  }
  return file;
}

StateWriter WorkdirStateWriter(Path workdir) {
  return std::bind_front(WriteState, std::move(workdir));
}

}  // namespace cv::deployer
