/*
 * Holds the generator's batch and its two iterators over the old flat entries, and deletes slots
 * that no longer have a place. The three removals share one loop and differ in where it stops.
 * They depend on accounts coming in ascending order, since the loop moves forward through the
 * slots.
 */
#include "state/snapshot/generator_context.h"

#include "base/log/logger.h"
#include "state/snapshot/instruments.h"
#include "storage/snapshot_records.h"

namespace cv::snapshot {

// The account iterator starts at the first 32 bytes of the marker, the slot iterator at all of it,
// which may be 64.
GeneratorContext::GeneratorContext(storage::KeyValueStore& store, ByteView marker,
                                   GeneratorStats& stats)
    : stats_(stats),
      batch_(store.NewBatch()),
      accounts_(std::bind_front(storage::IterateAccountSnapshots, std::cref(store)),
                marker.first(std::min(marker.size(), HashLength))),
      slots_(std::bind_front(storage::IterateAllStorageSnapshots, std::cref(store)), marker) {}

Status GeneratorContext::ReopenIterators() {
  CV_TRY(accounts_.Reopen());
  return slots_.Reopen();
}

Status GeneratorContext::WriteBatch() {
  Status written = batch_->Write();
  if (!written) {
    log::Error("Failed to flush batch", "err", written.error());
  }
  // Emptied after a failure too. The marker has not moved past those entries, so a later run makes
  // them again.
  batch_->Reset();
  return written;
}

Status GeneratorContext::RemoveStorageBefore(const Hash& account) {
  stats_.Dangling +=
      CV_TRY(RemoveStorageUntil([&](const Hash& owner) { return owner >= account; }));
  return {};
}

Status GeneratorContext::RemoveStorageAt(const Hash& account) {
  // Unlike the removal before an account, this takes the account's own slots: for 20 it deletes
  // those of 20 and stops at 30.
  const int64_t count =
      CV_TRY(RemoveStorageUntil([&](const Hash& owner) { return owner > account; }));
  instruments.Storage.Wiped->Mark(count);
  return {};
}

Status GeneratorContext::RemoveStorageLeft() {
  const int64_t count = CV_TRY(RemoveStorageUntil([](const Hash&) { return false; }));
  stats_.Dangling += count;
  instruments.Dangling->Mark(count);
  return {};
}

Result<int64_t> GeneratorContext::RemoveStorageUntil(
    const std::function<bool(const Hash& owner)>& stops) {
  return Timed(*instruments.CleanTime, [&]() -> Result<int64_t> {
    int64_t count = 0;
    for (; CV_TRY(slots_.Next()); ++count) {
      // A slot's key is one prefix byte, the account's hash and then the slot's hash.
      if (stops(BytesToHash(slots_.Key().subspan(1, HashLength)))) {
        // Keeps the entry for the next call, which would otherwise miss the first slot of the
        // account that follows.
        slots_.Hold();
        break;
      }
      CV_TRY(batch_->Delete(slots_.Key()));
      if (BatchIsFull()) {
        // Written without a progress record, so the saved marker lags behind the store. A run that
        // resumes there finds these slots already gone.
        CV_TRY(WriteBatch());
      }
    }
    return count;
  });
}

}  // namespace cv::snapshot
