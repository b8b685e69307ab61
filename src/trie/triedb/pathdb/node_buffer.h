#pragma once

#include "trie/triedb/pathdb/node_store.h"

namespace cv::pathdb {

/// The sum of the transitions that lead from the persisted state to the disk layer's, gathered so
/// that they can be written at once. Not synchronised.
class NodeBuffer {
 public:
  explicit NodeBuffer(int64_t limit, pathdb::Nodes nodes = {}, uint64_t layers = 0)
      : limit_(limit), nodes_(std::move(nodes)), size_(DataSize(nodes_)), layers_(layers) {}

  const pathdb::Nodes& Nodes() const { return nodes_; }

  /// The bytes of all paths and blobs.
  size_t Size() const { return size_; }

  /// The number of transitions.
  uint64_t Layers() const { return layers_; }

  void SetLimit(int64_t limit) { limit_ = limit; }

  /// Adds one transition.
  void Commit(const pathdb::Nodes& nodes);

  /// Takes back the last transition, given the `nodes` of the state before it.
  Status Revert(const storage::KeyValueReader& disk, const pathdb::Nodes& nodes);

  /// Moves all to the store as the state `id`, if the limit is exceeded or `force` is set. A
  /// failure keeps it all.
  Status Flush(NodeStore& store, uint64_t id, bool force);

 private:
  void UpdateSize(int64_t change);
  void Reset() { *this = NodeBuffer(limit_); }

  int64_t limit_;
  pathdb::Nodes nodes_;
  size_t size_;
  uint64_t layers_;
};

}  // namespace cv::pathdb
