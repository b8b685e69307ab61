#pragma once

#include "base/lru.h"
#include "chain/verkle/keys.h"
#include "evm/world/code.h"
#include "state/flat_states.h"
#include "state/reader.h"
#include "state/trie.h"
#include "state/verkle_slots.h"
#include "trie/triedb/database.h"

namespace cv::state {

inline constexpr FixedError ErrCodeNotFound{"not found"};

/// Opens the tries of a `Database` whose trie database holds verkle tries.
class VerkleTries {
 public:
  virtual ~VerkleTries() = default;

  /// `tries` and `points` outlive the trie.
  virtual Result<std::shared_ptr<Trie>> Open(const Hash& root, const triedb::Database& tries,
                                             chain::verkle::PointCache& points) const = 0;
};

/// The backend of states: their tries, and their code behind a cache. Any thread may use it.
class Database {
 public:
  /// States read from the flat states first, if there are any, and add their commits to them. Over
  /// verkle `tries`, states open their tries with `verkle`, and fail without it. All three must
  /// outlive the backend.
  explicit Database(triedb::Database& tries, FlatStates* flat = nullptr,
                    const VerkleTries* verkle = nullptr)
      : tries_(tries), flat_(flat), verkle_(verkle), verkle_slots_(*tries.Disk()) {}

  triedb::Database& TrieDB() const { return tries_; }
  FlatStates* Flat() const { return flat_; }
  chain::verkle::PointCache& PointCache() { return points_; }

  /// What states over the backend's store have stored in a verkle tree.
  state::VerkleSlots& VerkleSlots() { return verkle_slots_; }

  Result<std::shared_ptr<Trie>> OpenTrie(const Hash& root);

  /// `account_trie` is for kinds of trie that keep storage and accounts together.
  Result<std::shared_ptr<Trie>> OpenStorageTrie(const Hash& state_root, const Address& address,
                                                const Hash& root,
                                                const std::shared_ptr<Trie>& account_trie);

  Result<std::unique_ptr<state::Reader>> Reader(const Hash& state_root);

  Result<evm::Code> ContractCode(const Hash& hash);
  Result<size_t> ContractCodeSize(const Hash& hash);

  /// Does not look where the store's older layout kept code.
  Result<evm::Code> ContractCodeWithPrefix(const Hash& hash);

 private:
  static constexpr size_t kCodeCacheBytes = 64 << 20;
  static constexpr size_t kCodeSizeCacheEntries = 100'000;
  static constexpr size_t kPointCacheEntries = 4096;

  using CodeSource = Bytes(const storage::KeyValueReader&, const Hash&);

  Result<std::shared_ptr<Trie>> Open(const trie::ID& id);
  Result<evm::Code> LoadCode(const Hash& hash, CodeSource* read);

  triedb::Database& tries_;
  FlatStates* flat_;
  const VerkleTries* verkle_;
  lru::SizeConstrainedCache<Hash, evm::Code> codes_{kCodeCacheBytes};
  lru::Cache<Hash, size_t> code_sizes_{kCodeSizeCacheEntries};
  chain::verkle::PointCache points_{kPointCacheEntries};
  state::VerkleSlots verkle_slots_;
};

}  // namespace cv::state
