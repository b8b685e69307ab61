#pragma once

#include "base/storage_size.h"
#include "trie/node_database.h"
#include "trie/node_set.h"
#include "trie/state_set.h"

/// The databases that hold the nodes of committed tries.
namespace cv::triedb {

/// The memory that a backend holds.
struct BackendSize {
  StorageSize Diffs;  ///< In layers of recent changes, if it keeps any.
  StorageSize Nodes;  ///< In nodes that wait to be written.
};

/// One way to keep trie nodes over a key-value store. Any thread may call it.
class Backend : public trie::NodeDatabase {
 public:
  /// `storage::HashScheme` or `storage::PathScheme`.
  virtual std::string_view Scheme() const = 0;

  /// Whether the store holds any state yet.
  virtual bool Initialized(const Hash& genesis_root) const = 0;

  virtual BackendSize Size() const = 0;

  /// Takes in the transition from the state `parent` to `root`. `states` may be null.
  virtual Status Update(const Hash& root, const Hash& parent, uint64_t block,
                        const trie::MergedNodeSet& nodes,
                        const std::shared_ptr<const trie::StateSet>& states) = 0;

  /// Writes the state `root` to the store. With `report`, that is worth an info line.
  virtual Status Commit(const Hash& root, bool report) = 0;

  virtual Status Close() = 0;
};

}  // namespace cv::triedb
