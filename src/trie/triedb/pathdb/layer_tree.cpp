/*
 * Keeps the layers of recent states in a map by root, above a single disk layer at the bottom. New
 * states are added as diff layers on a known parent, and capping merges the oldest diffs of a
 * chain into the bottom and drops what no longer descends from it. The map, the bottom and the
 * parent links are shared state: readers take the shared lock, and whatever changes them takes the
 * exclusive one. The public methods lock for themselves, so they must not be called with a lock
 * already held.
 */
#include "trie/triedb/pathdb/layer_tree.h"

#include "chain/hashes.h"
#include "trie/triedb/pathdb/errors.h"

namespace cv::pathdb {

LayerTree::ReadLock::ReadLock(const LayerTree& tree) : mutex_(tree.mutex_) {
  // A waiting writer keeps the turnstile, so later readers queue behind it and can't starve it.
  // The turnstile is freed as soon as the main lock is obtained.
  const MutexLock turn(tree.turnstile_);
  mutex_.lock_shared();
}

LayerTree::WriteLock::WriteLock(LayerTree& tree) : mutex_(tree.mutex_) {
  const MutexLock turn(tree.turnstile_);
  mutex_.lock();
}

std::shared_ptr<Layer> LayerTree::Get(const Hash& root) const {
  const ReadLock lock(*this);
  const auto found = layers_.find(chain::TrieRootHash(root));
  return found == layers_.end() ? nullptr : found->second;
}

Result<std::shared_ptr<Layer>> LayerTree::Require(const Hash& root) const {
  if (std::shared_ptr<Layer> layer = Get(root)) {
    return layer;
  }
  return Errorf("triedb layer [{:#x}] missing", root);
}

std::shared_ptr<const DiskLayer> LayerTree::Bottom() const {
  const ReadLock lock(*this);
  return bottom_;
}

// The lock is held during the visits, so `visit` must not call back into methods of the tree that
// lock.
void LayerTree::ForEach(const std::function<void(const Layer&)>& visit) const {
  const ReadLock lock(*this);
  for (const auto& [root, layer] : layers_) {
    visit(*layer);
  }
}

Result<FoundNode> LayerTree::Node(const Layer& layer, const Hash& owner, ByteView path) const {
  // Held for the entire walk down the parents, because Flatten relinks them under the write lock.
  const ReadLock lock(*this);
  return layer.Node(owner, path);
}

Status LayerTree::Add(const Hash& root, const Hash& parent_root, uint64_t block, Nodes nodes,
                      std::shared_ptr<const trie::StateSet> states) {
  const Hash key = chain::TrieRootHash(root);
  const Hash parent_key = chain::TrieRootHash(parent_root);
  if (key == parent_key) {
    return Error("layer cycle");
  }
  // Get releases its read lock on return, so the write lock below can be taken. The layer is built
  // in between, which keeps the exclusive section down to the insertion.
  const std::shared_ptr<Layer> parent = Get(parent_key);
  if (!parent) {
    return Errorf("triedb parent [{:#x}] layer missing", parent_key);
  }

  auto layer = std::make_shared<DiffLayer>(parent, key, block, std::move(nodes), std::move(states));
  const WriteLock lock(*this);
  layers_[key] = std::move(layer);
  return {};
}

// Keeps `layers` diffs above the bottom: a chain of 5 capped at 3 merges the lowest 2, and capped
// at 0 it merges all 5 with force.
Status LayerTree::Cap(const Hash& root, size_t layers) {
  const std::shared_ptr<Layer> head = CV_TRY(Require(chain::TrieRootHash(root)));
  const std::vector<std::shared_ptr<DiffLayer>> chain = DiffsUpTo(head);
  if (chain.empty()) {
    return Errorf("triedb layer [{:#x}] is disk layer", head->Root());
  }
  if (chain.size() <= layers) {
    return {};
  }

  const WriteLock lock(*this);
  // The chain was gathered before the write lock, and another writer may have replaced the bottom
  // since.
  if (chain.front()->Parent() != bottom_) {
    return ErrSnapshotStale;
  }

  Status flattened = Flatten(chain, chain.size() - layers, /*force=*/layers == 0);
  if (flattened && layers == 0) {
    Hold(bottom_);
  } else {
    // Also needed after a failure, as some diffs may have been merged and the bottom moved before
    // it.
    DropCutOffLayers();
  }
  return flattened;
}

Status LayerTree::Flatten(std::span<const std::shared_ptr<DiffLayer>> chain, size_t count,
                          bool force) {
  for (size_t i = 0; i < count; ++i) {
    bottom_ = CV_TRY(bottom_->Commit(*chain[i]));
    // The next diff is linked to the new bottom before Settle, so a failure there leaves the rest
    // of the chain attached. The topmost diff has no successor to relink.
    if (i + 1 < chain.size()) {
      chain[i + 1]->SetParent(bottom_);
    }
    CV_TRY(bottom_->Settle(force));
  }
  return {};
}

void LayerTree::DropCutOffLayers() {
  // A root can recur along a chain, so descent is told by the layers themselves.
  absl::flat_hash_map<const Layer*, bool> verdicts;
  std::vector<const Layer*> passed;
  const auto descends_from_bottom = [&](const Layer* layer) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    passed.clear();
    // Walks down until a layer is no newer than the bottom or has a known verdict, which then
    // holds for all layers passed. From id 15 over a bottom with id 12, the walk stops at 12, and
    // a different root there rules out the layers above as well.
    for (; layer->StateID() > bottom_->StateID() && !verdicts.contains(layer);
         layer = layer->Parent().get()) {
      passed.push_back(layer);
    }

    const bool is_bottom =
        layer->StateID() == bottom_->StateID() && layer->Root() == bottom_->Root();
    // Keeps an earlier verdict if the walk stopped at one, and otherwise records the comparison
    // just made.
    const bool descends = verdicts.try_emplace(layer, is_bottom).first->second;
    for (const Layer* each : passed) {
      verdicts[each] = descends;
    }
    return descends;
  };

  absl::erase_if(layers_, [&](const auto& entry) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    return !descends_from_bottom(entry.second.get());
  });

  // A newer layer with the bottom's root keeps its place, unless it stands on a stale layer.
  std::shared_ptr<Layer>& entry = layers_[bottom_->Root()];
  if (!entry || BaseOf(entry) != bottom_) {
    entry = bottom_;
  }
}

// Replaces the entire content by the chain under `head`. The walk starts at the newest layer and
// try_emplace keeps the first entry, so the newest one wins where a root recurs.
void LayerTree::Hold(const std::shared_ptr<Layer>& head) {
  layers_.clear();
  for (const auto* layer = &head; *layer; layer = &(*layer)->Parent()) {
    layers_.try_emplace((*layer)->Root(), *layer);
  }
  bottom_ = BaseOf(head);
}

void LayerTree::Reset(const std::shared_ptr<DiskLayer>& bottom) {
  const WriteLock lock(*this);
  // MarkStale may have marked this bottom earlier.
  if (!bottom_->IsStale()) {
    bottom_->MarkStale();
  }
  Hold(bottom);
}

void LayerTree::MarkStale() {
  const WriteLock lock(*this);
  bottom_->MarkStale();
}

Status LayerTree::Revert(const Hash& parent_root, const Nodes& nodes) {
  const WriteLock lock(*this);
  // The new layer is obtained before Hold clears the map, so a failed revert leaves the map and
  // the bottom in place.
  Hold(CV_TRY(bottom_->Revert(parent_root, nodes)));
  return {};
}

Status LayerTree::SetBufferSize(int64_t size) {
  const WriteLock lock(*this);
  return bottom_->SetBufferSize(size);
}

}  // namespace cv::pathdb
