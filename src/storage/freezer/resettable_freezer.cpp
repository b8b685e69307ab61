/*
 * Puts a `Freezer` behind a second lock, so that its directory can be emptied while this object
 * lives on. That lock protects the choice of `Freezer`: writes, cuts, syncing and closing only
 * share it, and leave their mutual order to the `Freezer`. `Reset` takes it exclusively and so
 * waits for all of them.
 */
#include "storage/freezer/resettable_freezer.h"

#include "base/mutex.h"

namespace cv::storage {
namespace {

/// Where a directory lies while it is being removed.
Path TmpName(const Path& directory) {
  // A trailing slash is dropped first, so `data/` gives `data.tmp` and not `data/.tmp`.
  return (directory.has_filename() ? directory : directory.parent_path()).native() + ".tmp";
}

/// Tells whether there was anything to remove.
Result<bool> RemoveAll(const Path& path) {
  std::error_code error;
  // A missing path is no error and counts as 0 removed.
  const uintmax_t removed = remove_all(path, error);
  if (error) {
    return SystemError("remove " + path.native(), error.value());
  }
  return removed > 0;
}

}  // namespace

Result<std::unique_ptr<ResettableFreezer>> ResettableFreezer::Open(FreezerOptions options) {
  const Path leftover = TmpName(options.Directory);
  if (CV_TRY(RemoveAll(leftover))) {
    log::Info("Removed leftover freezer directory", "name", leftover.filename());
  }

  std::unique_ptr<Freezer> freezer = CV_TRY(Freezer::Open(options));
  return std::unique_ptr<ResettableFreezer>(
      new ResettableFreezer(std::move(options), std::move(freezer)));
}

Status ResettableFreezer::Reset() {
  const WriterLock lock(Mutex());
  // Turns away a read-only or closed store before anything is touched. The exclusive lock keeps
  // `Close` out, as this call requires.
  CV_TRY(freezer_->CheckWritable());
  CV_TRY(freezer_->Close());

  const Path doomed = TmpName(options_.Directory);
  // Removal takes many steps, but the rename is one: a crash before it leaves the directory whole,
  // and a crash after it leaves a `.tmp` directory that `Open` removes.
  CV_TRY(RenameDurably(options_.Directory, doomed));
  CV_TRY(RemoveAll(doomed));
  freezer_ = CV_TRY(Freezer::Open(options_));
  return {};
}

Status ResettableFreezer::ReadAncients(const Reads& reads) const {
  const ReaderLock lock(Mutex());
  return freezer_->ReadAncients(reads);
}

Result<uint64_t> ResettableFreezer::ModifyAncients(const Writes& writes) {
  const ReaderLock lock(Mutex());
  return freezer_->ModifyAncients(writes);
}

Result<uint64_t> ResettableFreezer::TruncateHead(uint64_t items) {
  const ReaderLock lock(Mutex());
  return freezer_->TruncateHead(items);
}

Result<uint64_t> ResettableFreezer::TruncateTail(uint64_t tail) {
  const ReaderLock lock(Mutex());
  return freezer_->TruncateTail(tail);
}

Status ResettableFreezer::Sync() {
  const ReaderLock lock(Mutex());
  return freezer_->Sync();
}

Status ResettableFreezer::Close() {
  const ReaderLock lock(Mutex());
  return freezer_->Close();
}

}  // namespace cv::storage
