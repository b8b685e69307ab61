#pragma once

#include "trie/triedb/backend.h"
#include "trie/triedb/pathdb/nodes.h"

namespace cv::pathdb {

/// One state: a `DiskLayer`, or a `DiffLayer` on top of another layer. Layers take no locks; the
/// `LayerTree` keeps their readers and their writer apart.
class Layer {
 public:
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  virtual ~Layer();

  const Hash& Root() const { return root_; }

  /// The number of transitions from the empty store to this state.
  uint64_t StateID() const { return id_; }

  /// Null for a disk layer.
  const std::shared_ptr<Layer>& Parent() const { return parent_; }

  /// The node as of this state, from the nearest layer that knows it.
  Result<FoundNode> Node(const Hash& owner, ByteView path) const;

  /// The memory that this layer alone holds.
  virtual triedb::BackendSize Size() const = 0;

 protected:
  Layer(const Hash& root, uint64_t id, std::shared_ptr<Layer> parent)
      : root_(root), id_(id), parent_(std::move(parent)) {}

  /// Absent if the parent has to answer.
  virtual std::optional<Result<FoundNode>> Find(const Hash& owner, const std::string& path,
                                                size_t depth) const = 0;

  /// Looks among nodes that are not persisted yet.
  static std::optional<FoundNode> FindDirty(const Nodes& nodes, const Hash& owner,
                                            const std::string& path, Source source, size_t depth);

  void SetParent(std::shared_ptr<Layer> parent) { parent_ = std::move(parent); }

 private:
  Hash root_;
  uint64_t id_;
  std::shared_ptr<Layer> parent_;
};

}  // namespace cv::pathdb
