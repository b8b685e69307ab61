#pragma once

#include "trie/triedb/pathdb/layer.h"

namespace cv::pathdb {

/// The nodes that one transition changed, and the values that it overwrote.
class DiffLayer final : public Layer {
 public:
  /// `states` may be null.
  DiffLayer(const std::shared_ptr<Layer>& parent, const Hash& root, uint64_t block,
            pathdb::Nodes nodes, std::shared_ptr<const trie::StateSet> states);

  uint64_t Block() const { return block_; }
  const pathdb::Nodes& Nodes() const { return nodes_; }
  const trie::StateSet* States() const { return states_.get(); }
  triedb::BackendSize Size() const override { return {.Diffs = memory_}; }

  /// The new parent must stand for the same state as the old one.
  using Layer::SetParent;

 private:
  std::optional<Result<FoundNode>> Find(const Hash& owner, const std::string& path,
                                        size_t depth) const override {
    return FindDirty(nodes_, owner, path, Source::kDiff, depth);
  }

  uint64_t block_;
  pathdb::Nodes nodes_;
  std::shared_ptr<const trie::StateSet> states_;
  StorageSize memory_;
};

/// The diff layers from the one on the disk layer up to `head`.
std::vector<std::shared_ptr<DiffLayer>> DiffsUpTo(const std::shared_ptr<Layer>& head);

}  // namespace cv::pathdb
