#pragma once

#include <absl/container/node_hash_map.h>

#include "state/subfetcher.h"

namespace cv::state {

class Database;

/// Loads in the background the trie nodes that a state will need for its root, while it still
/// executes. For one thread at a time.
class TriePrefetcher {
 public:
  /// A trie of the state.
  struct ID {
    std::optional<Address> Owner;  ///< Absent for the account trie.
    Hash Root;

    bool operator==(const ID&) const = default;

    template <class State>
    friend State AbslHashValue(State state, const ID& id) {
      return State::combine(std::move(state), id.Owner.value_or(Address()), id.Root);
    }
  };

  /// `name` goes into the names of the meters. With `no_reads`, keys that are only read are not
  /// loaded. The backend must outlive the prefetcher.
  TriePrefetcher(Database& database, const Hash& root, std::string_view name, bool no_reads);

  /// Queues addresses for the account trie, or the keys of slots for a storage trie.
  Status Prefetch(const ID& id, std::vector<Bytes> keys, bool read);

  /// Refuses further keys. Those that are queued are still loaded; `async` does not wait for that.
  void Terminate(bool async);

  // The rest is for a terminated prefetcher, and waits for the tries that it needs.

  /// Null if the trie was never asked for, or failed to open.
  std::shared_ptr<state::Trie> Trie(const ID& id);

  /// Notes the keys that were worth loading.
  void Used(const ID& id, std::span<const Bytes> keys);

  /// Visits the tries that nodes were loaded into.
  void ForEachTrie(const std::function<void(const state::Trie&)>& visit);

  /// Marks the meters.
  void Report();

 private:
  /// A verkle tree is the one trie of its state.
  ID Resolve(const ID& id) const;
  std::shared_ptr<state::Trie> Open(const ID& id) const;

  Database& database_;
  const Hash root_;
  const std::string meter_prefix_;
  const bool no_reads_;
  bool terminated_ = false;
  absl::node_hash_map<ID, Subfetcher> fetchers_;
};

}  // namespace cv::state
