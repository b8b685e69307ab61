#include <ranges>

#include "base/mutex.h"
#include "state/snapshot/flush.h"
#include "state/snapshot/tree.h"

// How a `Tree` grows at the top and shrinks at the bottom. A root may recur on a branch, so layers
// are told apart by identity here, never by root.
namespace cv::snapshot {
namespace {

/// Generation reads the trie of the disk layer's root, which lasts only while it is recent.
constexpr int64_t kMaxLayersWhileGenerating = 8;

}  // namespace

Status Tree::Update(const Hash& root, const Hash& parent_root, Diff diff) {
  if (root == parent_root) {
    return ErrSnapshotCycle;
  }

  // Held throughout, or the parent could be merged away before its child is known.
  const WriterLock lock(mutex_);
  const std::shared_ptr<Layer> parent = Find(parent_root);
  if (!parent) {
    return Errorf("parent [{:#x}] snapshot missing", parent_root);
  }
  diffs_.insert_or_assign(root, DiffLayer::New(root, std::move(diff), disk_,
                                               std::dynamic_pointer_cast<DiffLayer>(parent)));
  return {};
}

Status Tree::Cap(const Hash& root, int64_t layers) {
  const WriterLock lock(mutex_);
  if (!diffs_.contains(root)) {
    return Errorf("snapshot [{:#x}] {}", root, Find(root) ? "is disk layer" : "missing");
  }

  std::shared_ptr<DiffLayer> highest = diffs_.at(root);
  if (layers == 0) {
    disk_ = DiffToDisk(*highest->Flatten({}));
    diffs_.clear();
    return {};
  }

  const int64_t most = disk_->Marker() ? kMaxLayersWhileGenerating : INT64_MAX;
  for (int64_t kept = std::clamp<int64_t>(layers, 1, most); kept > 0; --kept) {
    highest = highest->Below();
    if (!highest) {
      return {};
    }
  }

  const std::shared_ptr<DiffLayer> accumulator = Flatten(highest);
  if (accumulator->Memory() >= kAggregatorMemoryLimit || disk_->HasGenerator()) {
    Flush(accumulator);
  }
  return {};
}

void Tree::OnFlatten(std::function<void()> hook) {
  const WriterLock lock(mutex_);
  on_flatten_ = std::move(hook);
}

std::vector<std::shared_ptr<DiffLayer>> Tree::AllDiffLayers() const {
  std::vector<std::shared_ptr<DiffLayer>> layers;
  absl::flat_hash_set<const DiffLayer*> seen;
  for (std::shared_ptr<DiffLayer> layer : diffs_ | std::views::values) {
    const auto known = std::ssize(layers);
    for (; layer && seen.insert(layer.get()).second; layer = layer->Below()) {
      layers.push_back(layer);
    }
    std::reverse(layers.begin() + known, layers.end());
  }
  return layers;
}

std::shared_ptr<DiffLayer> Tree::Flatten(const std::shared_ptr<DiffLayer>& highest) {
  std::vector<std::shared_ptr<DiffLayer>> children = AllDiffLayers();
  std::erase_if(children, [&](const auto& layer) { return layer->Below() != highest; });

  std::shared_ptr<DiffLayer> accumulator = highest->Flatten(children);
  SweepStale();
  diffs_.try_emplace(accumulator->Root(), accumulator);
  if (on_flatten_) {
    on_flatten_();
  }
  return accumulator;
}

void Tree::Flush(const std::shared_ptr<DiffLayer>& bottom) {
  disk_ = DiffToDisk(*bottom);
  for (const std::shared_ptr<DiffLayer>& layer : AllDiffLayers()) {
    const std::shared_ptr<DiffLayer> below = layer->Below();
    if (below == bottom) {
      layer->Rebloom(disk_, nullptr);
    } else if (below && below->Origin() == disk_) {
      layer->Rebloom(disk_, below);
    }
  }
  SweepStale();
}

void Tree::SweepStale() {
  absl::erase_if(diffs_, [](const auto& entry) { return entry.second->RestsOnStale(); });
}

}  // namespace cv::snapshot
