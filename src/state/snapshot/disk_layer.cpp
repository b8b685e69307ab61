/*
 * Serves flat accounts and slots from the key-value store through a cache, and runs the background
 * task that generates the entries beyond the marker. A read holds the mutex shared from start to
 * end, so MarkStale, which takes it exclusively, returns once the reads under way are done.
 * Iteration takes no lock and checks for staleness after each step instead.
 */
#include "state/snapshot/disk_layer.h"

#include "state/snapshot/generator.h"
#include "state/snapshot/instruments.h"
#include "storage/snapshot_records.h"

namespace cv::snapshot {
namespace {

class DiskIterator final : public LayerIterator {
 public:
  DiskIterator(std::shared_ptr<const DiskLayer> layer, std::unique_ptr<storage::Iterator> entries)
      : layer_(std::move(layer)), entries_(std::move(entries)) {}

  Result<bool> Next() override {
    const bool found = entries_->Next();
    CV_TRY(entries_->Error());

    // Asked last, as a flush marks the layer before it writes.
    if (layer_->Stale()) {
      // The entry just found may already belong to the state after the flush, so it is given up.
      return ErrSnapshotStale;
    }
    return found;
  }

  cv::Hash Hash() const override { return BytesToHash(entries_->Key()); }
  ByteView Value() const override { return entries_->Value(); }

 private:
  std::shared_ptr<const DiskLayer> layer_;
  std::unique_ptr<storage::Iterator> entries_;
};

}  // namespace

Result<Bytes> DiskLayer::Read(const Key& key) const {
  const ReaderLock lock(mutex_);
  if (stale_) {
    return ErrSnapshotStale;
  }
  // Beyond the marker the store may lack an entry that the state has. An error keeps that apart
  // from an empty value, which means that the entry does not exist.
  if (!Covers(marker_, key)) {
    return ErrNotCoveredYet;
  }

  const KindInstruments& meters = instruments.Of(key);
  meters.Dirty.Miss->Mark(1);
  if (std::optional<Bytes> cached = backend_->Cache.Get(key)) {
    meters.Clean.Hit->Mark(1);
    meters.Clean.Read->Mark(std::ssize(*cached));
    return *std::move(cached);
  }

  const storage::KeyValueStore& store = *backend_->Store;
  Bytes value = key.Slot ? storage::ReadStorageSnapshot(store, key.Account, *key.Slot)
                         : storage::ReadAccountSnapshot(store, key.Account);
  // An empty value is cached too, so that asking again for a missing entry does not reach the
  // store. The lock is still held, so a flush cannot come between the store read and this line and
  // have its newer value overwritten.
  backend_->Cache.Set(key, value);
  meters.Clean.Miss->Mark(1);
  if (value.empty()) {
    meters.Clean.Inex->Mark(1);
  } else {
    meters.Clean.Write->Mark(std::ssize(value));
  }
  return value;
}

Result<Layer::Iteration> DiskLayer::Iterate(const std::optional<Hash>& owner,
                                            const Hash& seek) const {
  const storage::KeyValueStore& store = *backend_->Store;
  // Stored hashes have a fixed length, so trailing zeroes do not change where the search starts:
  // 12 00 ... 00 finds the same first entry as the single byte 12.
  const ByteView start = TrimRightZeroes(seek);
  auto entries = owner ? storage::IterateStorageSnapshots(store, *owner, start)
                       : storage::IterateAccountSnapshots(store, start);
  return Iteration{std::make_unique<DiskIterator>(shared_from_this(), std::move(entries))};
}

void DiskLayer::MarkStale() {
  const WriterLock lock(mutex_);
  stale_ = true;
}

Marker DiskLayer::Marker() const {
  const ReaderLock lock(mutex_);
  return marker_;
}

void DiskLayer::SetMarker(snapshot::Marker marker) {
  const WriterLock lock(mutex_);
  marker_ = std::move(marker);
}

void DiskLayer::StartGeneration(const GeneratorStats& stats) {
  stats_ = stats;
  std::packaged_task<Status(std::stop_token)> task(
      [this](const std::stop_token& stop) { return Generate(*this, *stats_, stop); });
  // Taken before the task moves into the thread, which passes its own stop token to it.
  outcome_ = task.get_future();
  generator_ = std::jthread(std::move(task));
}

Status DiskLayer::AwaitGeneration() const {
  // Waits on a copy of the future, so that several threads can wait at once.
  return HasGenerator() ? std::shared_future(outcome_).get() : Status();
}

std::optional<GeneratorStats> DiskLayer::StopGeneration() {
  if (generator_.joinable()) {
    generator_.request_stop();
    generator_.join();
  }
  // Read after the join, since the task changes the marker and the statistics until it ends. A
  // marker that is still set means that work is left, after a failure as much as after a stop.
  return Marker() ? stats_ : std::nullopt;
}

}  // namespace cv::snapshot
