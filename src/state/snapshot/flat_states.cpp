/*
 * Lets a state database read accounts and slots from the snapshot tree, and feeds its commits back
 * into it. Lookups go by the Keccak-256 hash of the address and slot key, and turn the compact
 * stored forms into full ones. A commit adds a layer on top of its origin and then caps the depth
 * of the tree; failures of either step are logged and not passed on.
 */
#include "base/keccak.h"
#include "base/log/logger.h"
#include "chain/hashes.h"
#include "codec/rlp/raw.h"
#include "state/snapshot/tree.h"
#include "state/state_update.h"

// The tree as the flat states of a state database.
namespace cv::snapshot {
namespace {

using OptionalAccount = std::optional<chain::StateAccount>;

class StateReader final : public state::Reader {
 public:
  explicit StateReader(std::shared_ptr<const snapshot::Snapshot> snapshot)
      : snapshot_(std::move(snapshot)) {}

  Result<OptionalAccount> Account(const Address& address) override {
    const Bytes slim = CV_TRY(snapshot_->AccountRLP(Keccak256(address)));
    // Empty means that the account does not exist; a failed read has already returned its error
    // above.
    if (slim.empty()) {
      return std::nullopt;
    }
    chain::StateAccount account = CV_TRY(chain::FullAccount(slim));
    // The full form of an account without storage carries the hash of the empty trie, not zero.
    if (account.Root.IsZero()) {
      account.Root = chain::EmptyRootHash;
    }
    return account;
  }

  Result<Hash> Storage(const Address& address, const Hash& key) override {
    const Bytes encoded = CV_TRY(snapshot_->Storage(Keccak256(address), Keccak256(key)));
    // An empty entry reads as the zero hash. Otherwise the RLP header is dropped: 82 01 00 has the
    // content 01 00.
    return encoded.empty() ? Hash() : BytesToHash(CV_TRY(rlp::SplitString(encoded)).Content);
  }

  std::unique_ptr<state::Reader> Copy() const override {
    // The copies share one snapshot, which is const, and a reader keeps no other state.
    return std::make_unique<StateReader>(snapshot_);
  }

 private:
  std::shared_ptr<const snapshot::Snapshot> snapshot_;
};

}  // namespace

Result<std::unique_ptr<state::Reader>> Tree::Reader(const Hash& root) const {
  std::shared_ptr<const snapshot::Snapshot> snapshot = Snapshot(root);
  if (!snapshot) {
    return Error("snapshot is not available");
  }
  return std::make_unique<StateReader>(std::move(snapshot));
}

Status Tree::ForEachSlot(const Hash& root, const Hash& owner,
                         const std::function<Status(const Hash&, ByteView)>& visit) const {
  snapshot::StorageIterator entry = CV_TRY(StorageIterator(root, owner));
  while (entry.Next()) {
    CV_TRY(visit(entry.Hash(), entry.Slot()));
  }
  // Next gives false at the end and on failure alike; this tells the two apart.
  return entry.Error();
}

void Tree::AddCommit(const state::StateUpdate& update) {
  constexpr int64_t kLayers = 128;
  // Without a layer for the origin, the update has nothing to rest on and the tree stays as it is.
  if (!Snapshot(update.OriginRoot)) {
    return;
  }

  const Status updated =
      Update(update.Root, update.OriginRoot, {update.Destructs, update.Accounts, update.Storages});
  if (!updated) {
    log::Warn("Failed to update snapshot tree", "from", update.OriginRoot, "to", update.Root, "err",
              updated);
  }
  if (const Status capped = Cap(update.Root, kLayers); !capped) {
    log::Warn("Failed to cap snapshot tree", "root", update.Root, "layers", kLayers, "err", capped);
  }
}

}  // namespace cv::snapshot
