#pragma once

#include "base/address.h"
#include "base/storage_size.h"
#include "trie/node_database.h"
#include "trie/node_set.h"
#include "trie/state_set.h"
#include "trie/triedb/histories.h"

/// The databases that hold the nodes of committed tries.
namespace cv::triedb {

/// What an operation that only another backend offers fails with: a new error each time, with the
/// text "not supported", which callers tell by its text.
Error NotSupported();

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

  /// Whether it keeps the nodes of verkle tries, rather than of Merkle-Patricia ones.
  virtual bool IsVerkle() const { return false; }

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

  // What a backend that keeps recent states in layers, and histories to go back by, offers. Any
  // other one answers `NotSupported()`.

  /// Stores the layers up to `root` for the next opening, and leaves the backend read-only.
  virtual Status Journal(const Hash& root);

  /// Stops reads and changes, also after a restart, while someone else fills the store.
  virtual Status Disable();

  /// Starts afresh from the persisted state, which must be `root`.
  virtual Status Enable(const Hash& root);

  /// Whether the histories lead from the persisted state back to `root`.
  virtual Result<bool> Recoverable(const Hash& root) const;

  /// Rolls the persisted state back to `root`, and drops all later states.
  virtual Status Recover(const Hash& root);

  /// Changes the limit of the memory that holds nodes before they are written.
  virtual Status SetBufferSize(int64_t size);

  // The queries over the stored histories, between two state ids.
  virtual Result<HistoryStats> AccountHistory(const Address& address, uint64_t start,
                                              uint64_t end) const;
  virtual Result<HistoryStats> StorageHistory(const Address& address, const Hash& slot,
                                              uint64_t start, uint64_t end) const;
  virtual Result<Range> HistoryRange() const;
};

}  // namespace cv::triedb
