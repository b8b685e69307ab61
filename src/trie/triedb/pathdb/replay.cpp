/*
 * Undoes one state transition on the tries and collects the nodes that this changes. For each
 * account in the history it first restores the storage slots, then checks the resulting storage
 * root, and only then writes or deletes the account. The account trie is committed last, after all
 * its accounts are back. Its root must equal the parent root of the history, or no nodes are given
 * out.
 */
#include "trie/triedb/pathdb/replay.h"

#include "base/keccak.h"
#include "chain/state_account.h"
#include "codec/rlp/decode.h"
#include "trie/trie.h"

namespace cv::pathdb {
namespace {

using Slots = trie::StateSet::Slots;

// Keeps references to the database and the history, which must outlive it, and serves a single
// `Run`, since that commits the account trie.
class Replay {
 public:
  Replay(const trie::NodeDatabase& db, const History& history, trie::Trie accounts)
      : db_(db), history_(history), accounts_(std::move(accounts)) {}

  Result<Nodes> Run() {
    const trie::StateSet& states = history_.States;
    const Slots none;
    for (const auto& [address, prior] : states.Accounts) {
      const auto found = states.Storages.find(address);
      const Slots& slots = found == states.Storages.end() ? none : found->second;
      const Hash key = Keccak256(address);
      // An empty prior value means that the account did not exist before the transition, so
      // undoing it is a deletion.
      CV_TRY(prior.empty() ? DeleteAccount(key, slots) : UpdateAccount(key, prior, slots),
             "failed to revert state, err");
    }

    const Hash root = CV_TRY(Commit(accounts_));
    if (root != history_.Meta.Parent) {
      return Errorf("failed to revert state, want {:#x}, got {:#x}", history_.Meta.Parent, root);
    }
    return nodes_.Flatten();
  }

 private:
  Status UpdateAccount(const Hash& key, ByteView slim_prior, const Slots& slots) {
    const chain::StateAccount prior = CV_TRY(chain::FullAccount(slim_prior));
    // An account that the transition removed is absent now; a default one stands in, so that its
    // storage can be rebuilt.
    const chain::StateAccount current = CV_TRY(ReadAccount(key)).value_or(chain::StateAccount());
    // The restored account will name `prior.Root`, so the slots must lead to exactly that root.
    if (CV_TRY(RestoreStorage(key, current.Root, slots)) != prior.Root) {
      return Error("failed to reset storage trie");
    }
    return accounts_.Update(key, chain::AccountRLP(prior));
  }

  Status DeleteAccount(const Hash& key, const Slots& slots) {
    const std::optional<chain::StateAccount> current = CV_TRY(ReadAccount(key));
    if (!current) {
      return Errorf("account is non-existent {:#x}", key);
    }
    // An account that did not exist had no slots, so a prior value that is not empty contradicts
    // the history.
    if (std::ranges::any_of(slots, [](const auto& slot) { return !slot.second.empty(); })) {
      return Error("expect storage deletion");
    }
    if (CV_TRY(RestoreStorage(key, current->Root, slots)) != chain::EmptyRootHash) {
      return Error("failed to clear storage trie");
    }
    return accounts_.Delete(key);
  }

  Result<std::optional<chain::StateAccount>> ReadAccount(const Hash& key) {
    const ByteView encoded = CV_TRY(accounts_.Get(key));
    if (encoded.empty()) {
      return std::nullopt;
    }
    return CV_TRY(rlp::DecodeBytes<chain::StateAccount>(encoded));
  }

  /// Gives the storage root that results.
  Result<Hash> RestoreStorage(const Hash& owner, const Hash& root, const Slots& slots) {
    // The trie is opened at the storage root before the undoing, under the state that the
    // transition led to, as that is where its nodes are found.
    trie::Trie storage =
        CV_TRY(trie::Trie::Open(trie::StorageTrieID(history_.Meta.Root, owner, root), db_));
    for (const auto& [slot, prior] : slots) {
      // An empty prior value has to remove the slot: `DeleteAccount` passes only such values and
      // then expects the empty root.
      CV_TRY(storage.Update(slot, prior));
    }
    return Commit(storage);
  }

  Result<Hash> Commit(trie::Trie& trie) {
    trie::CommitResult commit = trie.Commit(/*collect_leaf=*/false);
    // A commit may come without a node set; its root still counts.
    if (commit.Nodes) {
      CV_TRY(nodes_.Merge(*std::move(commit.Nodes)));
    }
    return commit.Root;
  }

  const trie::NodeDatabase& db_;
  const History& history_;
  trie::Trie accounts_;
  trie::MergedNodeSet nodes_;
};

}  // namespace

Result<Nodes> ReplayBackwards(const trie::NodeDatabase& db, const History& history) {
  // If the account trie cannot be opened, the error returns before any replay starts.
  return Replay(db, history, CV_TRY(trie::Trie::Open(trie::TrieID(history.Meta.Root), db))).Run();
}

}  // namespace cv::pathdb
