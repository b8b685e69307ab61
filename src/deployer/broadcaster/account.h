#pragma once

#include <map>
#include <set>

#include "base/log/logger.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/l1_reader.h"
#include "net/txmgr/account.h"

namespace cv::deployer {

/// Whether a stage's result is in the state, by the stage's name.
using StageRecorded = std::function<bool(std::string_view stage)>;

/// The deployer's account: the record of what it signed, the stage that signs now, what the node
/// showed of each recorded nonce, what is in flight, what is to be published again, what is known
/// mined, and its count on L1, which nothing else asks the node for. The transaction manager
/// reports to it (signed, published, mined, lost), and the broadcaster and its rehearsal ask it.
/// Any thread may use it.
class Account final : public txmgr::Account {
 public:
  Account(std::shared_ptr<eth::Client> node, Address from) : node_(std::move(node)), from_(from) {}

  const Address& From() const { return from_; }

  deployer::Ledger& Ledger() { return ledger_; }
  const deployer::Ledger& Ledger() const { return ledger_; }

  /// The stage whose transactions are signed from now on, and recorded as its.
  void SetStage(std::string_view stage);
  std::string Stage() const;

  /// Fails with "failed to get the nonce of <account>" where the node can't be read.
  Result<uint64_t> Count(const Context& context) override;

  /// What the account holds at the node's latest block. Fails with "failed to get the balance of
  /// <account>" where the node can't be read.
  Result<BigInt> Balance(const Context& context) const;

  /// Records the version for the stage that signs now; its nonce is in flight from then.
  Status Signed(const chain::Transaction& tx) override;

  void Published(const chain::Transaction& tx) override;
  void Mined(uint64_t nonce, const chain::Receipt& receipt) override;
  void Lost(uint64_t nonce) override;

  /// The nonces from `count` up to `nonce` that no send in flight holds.
  std::vector<uint64_t> Unheld(uint64_t nonce, uint64_t count) const override;

  /// Fails for a CREATE2 whose contract another transaction put on L1 (`HeldByAnother`): published
  /// again, it would revert, and burn what its gas may.
  Status MayPublishAgain(const Context& context, const chain::Transaction& tx) override;

  /// Has the node and the record agree, before anything is signed: reads what the node shows of
  /// each recorded nonce, and keeps what of it the stages that `recorded` names finished lack on
  /// L1, to be published again. Gives the nonce that a stage which no earlier run began begins at:
  /// past the count and past all that is to be published again. Fails where L1 contradicts the
  /// record.
  ///
  /// A stage that `recorded` doesn't name runs again from the account's count, where a transaction
  /// that an earlier run of it signed was mined and reverted, or was lost while the contract that
  /// it creates through the deterministic deployer came onto L1 by another transaction: what that
  /// run left unmined is never published, and what it did on L1 is kept (`DoneBefore`). Each of
  /// its nonces that waits in the node's pool or was lost is to be replaced by a transfer of
  /// nothing (`NonceStanding::Cancel`), published with what is to be published again, so that no
  /// copy of what it signed there can be mined after.
  Result<uint64_t> Reconcile(const Context& context, const StageRecorded& recorded,
                             const log::Logger& logger);

  /// The first nonce of `stage`'s recorded transactions, if any are recorded, but for those that
  /// the reconciliation passed over: what a state of an earlier version kept of them, by hashes
  /// alone, is neither on L1 nor where a stage begins.
  std::optional<uint64_t> FirstNonceOf(std::string_view stage) const;

  /// What the node showed of `nonce` when the run started, and has shown since.
  std::optional<NonceStanding> StandingAt(uint64_t nonce) const;

  /// The versions that the record holds at `nonce`, oldest first; those that a state of an earlier
  /// version lacks the bytes of, as the node gave them.
  std::vector<chain::Transaction> RecordedAt(uint64_t nonce) const;

  /// What the node showed of `nonce`, where it showed a version of ours mined, with its receipt:
  /// one that succeeded, or a CREATE2 that reverted in a stage that goes on from it, whose contract
  /// another transaction put on L1 (see `HeldByAnother`).
  std::optional<NonceStanding> MinedAt(uint64_t nonce) const;

  /// One past the highest nonce of a recorded version that may still be published.
  uint64_t End() const;

  /// What the stage's earlier runs did on L1, where the stage runs again from the account's count:
  /// their calls that were mined and succeeded, in the order of their nonces. A call of the stage
  /// that is one of them may be done, and then is not sent again.
  std::vector<chain::Transaction> DoneBefore(std::string_view stage) const;

  /// Who put the contract that `tx` creates through the deterministic deployer on L1, where L1
  /// holds code at its address while no transaction of ours made it there: the contract counts as
  /// deployed. Nothing for another transaction, or where L1 holds no code there.
  Result<std::optional<Creator>> HeldByAnother(const Context& context,
                                               const chain::Transaction& tx) const;
  /// The same, of a transaction to `to` with `data`.
  Result<std::optional<Creator>> HeldByAnother(const Context& context,
                                               const std::optional<Address>& to,
                                               ByteView data) const;

  /// Whether `tx` is a transfer of nothing to the account itself, as replaces a version.
  bool IsTransferOfNothing(const chain::Transaction& tx) const;

  /// What is to be published again; `TakeToSettle` leaves nothing.
  std::vector<NonceStanding> ToSettle() const;
  std::vector<NonceStanding> TakeToSettle();

  /// Notes that the transaction of `standing` was published again and mined with `receipt`.
  void Settled(NonceStanding standing, const chain::Receipt& receipt);

  /// The highest block that holds a transaction of the account known mined; zero for none.
  BigInt MinedUpTo() const;

 private:
  void NoteMined(uint64_t nonce, const chain::Receipt& receipt)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Result<std::set<std::string, std::less<>>> StagesToRunAgain(
      const Context& context, const std::map<uint64_t, NonceStanding>& standings,
      const StageRecorded& recorded, const log::Logger& logger) const;

  const std::shared_ptr<eth::Client> node_;
  const Address from_;
  deployer::Ledger ledger_;
  txmgr::InFlight in_flight_;

  mutable Mutex mutex_;
  std::string stage_ ABSL_GUARDED_BY(mutex_);
  std::map<uint64_t, NonceStanding> standings_ ABSL_GUARDED_BY(mutex_);
  std::vector<NonceStanding> settle_ ABSL_GUARDED_BY(mutex_);
  std::set<uint64_t> passed_over_ ABSL_GUARDED_BY(mutex_);
  /// The stages that run again from the account's count.
  std::set<std::string, std::less<>> again_ ABSL_GUARDED_BY(mutex_);
  uint64_t mined_end_ ABSL_GUARDED_BY(mutex_) = 0;  ///< One past the highest nonce known mined.
  BigInt mined_up_to_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::deployer
