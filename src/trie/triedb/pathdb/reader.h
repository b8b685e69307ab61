#pragma once

#include "trie/triedb/pathdb/layer_tree.h"

namespace cv::pathdb {

/// Serves the nodes of one layer. The tree must outlive it.
class LayerReader final : public trie::NodeReader {
 public:
  LayerReader(const LayerTree& tree, std::shared_ptr<const Layer> layer, bool check_hashes)
      : tree_(tree), layer_(std::move(layer)), check_hashes_(check_hashes) {}

  /// If hashes are checked, a node that is absent or has another hash is an error.
  Result<trie::Blob> Node(const Hash& owner, ByteView path, const Hash& hash) const override;

 private:
  const LayerTree& tree_;
  std::shared_ptr<const Layer> layer_;
  bool check_hashes_;
};

}  // namespace cv::pathdb
