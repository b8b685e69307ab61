/*
 * Builds the in-memory layer of one transition, sizing it once at construction, and lists such
 * layers from the bottom of a chain up.
 */
#include "trie/triedb/pathdb/diff_layer.h"

#include "base/log/logger.h"
#include "trie/triedb/pathdb/meters.h"

namespace cv::pathdb {

DiffLayer::DiffLayer(const std::shared_ptr<Layer>& parent, const Hash& root, uint64_t block,
                     pathdb::Nodes nodes, std::shared_ptr<const trie::StateSet> states)
    : Layer(root, parent->StateID() + 1, parent),
      block_(block),
      nodes_(std::move(nodes)),
      states_(std::move(states)) {
  const size_t count = CountNodes(nodes_);
  const size_t size = DataSize(nodes_);
  // Each node is charged one hash beyond its data: 10 nodes with 1000 bytes count as 1000 + 10 *
  // 32 = 1320.
  memory_ = StorageSize(size + count * HashLength);
  if (states_) {
    memory_.Bytes += states_->Size().Bytes;
  }

  meters.DirtyWrite->Mark(static_cast<int64_t>(size));
  meters.DiffNodes->Mark(static_cast<int64_t>(count));
  meters.DiffBytes->Mark(static_cast<int64_t>(memory_.Bytes));
  log::Debug("Created new diff layer", "id", StateID(), "block", block, "nodes", count, "size",
             memory_);
}

std::vector<std::shared_ptr<DiffLayer>> DiffsUpTo(const std::shared_ptr<Layer>& head) {
  std::vector<std::shared_ptr<DiffLayer>> diffs;
  // Only the disk layer has no parent, so the cast holds for all that is gathered, and a disk
  // layer as `head` gives an empty list.
  for (const auto* layer = &head; (*layer)->Parent(); layer = &(*layer)->Parent()) {
    diffs.push_back(std::static_pointer_cast<DiffLayer>(*layer));
  }
  std::ranges::reverse(diffs);
  return diffs;
}

}  // namespace cv::pathdb
