/*
 * Answers reads from a stack of diffs on a disk layer, and relinks that stack when layers are
 * merged. A read asks the filter first, which covers the whole stack, then walks the diffs from
 * newest to oldest, and turns to the disk layer if none touched the key. The links, the filter and
 * the stale mark are read and changed under the one mutex that the layers share through their
 * backend.
 */
#include "state/snapshot/diff_layer.h"

#include <ranges>

#include "state/snapshot/instruments.h"

namespace cv::snapshot {
namespace {

void NoteHit(const Key& key, const Bytes* written, int64_t depth) {
  const KindInstruments& meters = instruments.Of(key);
  meters.BloomTrueHit->Mark(1);
  meters.Dirty.Hit->Mark(1);
  meters.DirtyHitDepth->Update(depth);
  if (written == nullptr || (key.Slot && written->empty())) {
    meters.Dirty.Inex->Mark(1);
  } else {
    meters.Dirty.Read->Mark(std::ssize(*written));
  }
}

}  // namespace

std::shared_ptr<DiffLayer> DiffLayer::New(const Hash& root, Diff diff,
                                          std::shared_ptr<DiskLayer> origin,
                                          std::shared_ptr<DiffLayer> below) {
  // One destruction and one account of 70 bytes count as 32 + (32 + 70) = 134 bytes.
  uint64_t memory = HashLength * diff.Destructs.size();
  diff.ForEachWritten([&](const Key& key, const Bytes& value) {
    memory += HashLength + value.size();
    instruments.Of(key).Dirty.Write->Mark(std::ssize(value));
  });

  std::shared_ptr<DiffLayer> layer(new DiffLayer(root, std::move(diff), origin->Backend()));
  layer->memory_ = memory;
  layer->Rebloom(std::move(origin), std::move(below));
  return layer;
}

Result<Bytes> DiffLayer::Read(const Key& key) const {
  ReaderLock lock(backend_->DiffMutex);
  if (std::optional<Bytes> found = CV_TRY(Search(key))) {
    return *std::move(found);
  }

  // This copy keeps the disk layer alive once the lock is gone, so a slow read from the store does
  // not hold up writers.
  const std::shared_ptr<const DiskLayer> origin = origin_;
  lock.unlock();
  return origin->Read(key);
}

Result<std::optional<Bytes>> DiffLayer::Search(const Key& key) const {
  if (stale_) {
    return ErrSnapshotStale;
  }
  if (!diffed_.MayTouch(key)) {
    instruments.Of(key).BloomMiss->Mark(1);
    return std::nullopt;
  }

  int64_t depth = 0;
  for (const DiffLayer* layer = this; layer != nullptr; layer = layer->below_.get(), ++depth) {
    SharesMutex(*layer);
    if (layer->stale_) {
      return ErrSnapshotStale;
    }
    const Bytes* written = layer->diff_.Written(key);
    // A destruction ends the walk, as older values no longer count. What the same layer wrote goes
    // first, since its destructions precede its writes.
    if (written != nullptr || layer->diff_.Destructs.contains(key.Account)) {
      NoteHit(key, written, depth);
      return written != nullptr ? *written : Bytes();
    }
  }
  instruments.Of(key).BloomFalseHit->Mark(1);
  return std::nullopt;
}

std::shared_ptr<const Layer> DiffLayer::Parent() const {
  const ReaderLock lock(backend_->DiffMutex);
  if (below_) {
    return below_;
  }
  return origin_;
}

bool DiffLayer::RestsOnStale() const {
  for (const DiffLayer* layer = this; layer != nullptr; layer = layer->Below().get()) {
    if (layer->stale_) {
      return true;
    }
  }
  return Origin()->Stale();
}

std::shared_ptr<DiffLayer> DiffLayer::Flatten(
    std::span<const std::shared_ptr<DiffLayer>> children) {
  std::vector<const DiffLayer*> upper;
  DiffLayer* lowest = this;
  for (; lowest->below_; lowest = lowest->below_.get()) {
    upper.push_back(lowest);
  }
  // With nothing below there is nothing to merge: the layer itself is returned and does not become
  // stale.
  if (upper.empty()) {
    return shared_from_this();
  }

  const WriterLock lock(backend_->DiffMutex);
  // The lowest diff is moved out below, so a walk that reaches this layer must fail. A second
  // merge would find it empty.
  if (lowest->stale_.exchange(true)) {
    Panic("parent diff layer is stale");
  }

  std::shared_ptr<DiffLayer> merged(new DiffLayer(Root(), std::move(lowest->diff_), backend_));
  merged->origin_ = origin_;
  // This filter already covers every diff that is merged here.
  merged->diffed_ = diffed_;
  merged->memory_ = lowest->Memory();
  // Oldest first, so that newer values win: for A on B on C, B is merged into C's diff and then A.
  for (const DiffLayer* layer : upper | std::views::reverse) {
    merged->diff_.Merge(layer->diff_);
    merged->memory_ += layer->Memory();
  }

  // A child that is not passed in goes on resting on the old layers.
  for (const std::shared_ptr<DiffLayer>& child : children) {
    child->below_ = merged;
  }
  return merged;
}

void DiffLayer::Rebloom(std::shared_ptr<DiskLayer> origin, std::shared_ptr<DiffLayer> below) {
  const TimePoint start = Clock::System().Now();
  // The filter below is copied and only this layer's changes are added, so the layer below must
  // have its new filter first. All this happens before the lock, to keep readers going.
  Bloom diffed = below ? below->Filter() : Bloom();
  diffed.Add(Changes());
  instruments.BloomError->Update(diffed.ErrorRate());
  instruments.BloomIndex->UpdateSince(start);

  const WriterLock lock(backend_->DiffMutex);
  diffed_ = std::move(diffed);
  origin_ = std::move(origin);
  below_ = std::move(below);
}

}  // namespace cv::snapshot
