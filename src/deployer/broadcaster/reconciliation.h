#pragma once

#include <map>

#include "deployer/broadcaster/ledger.h"
#include "net/eth/client.h"

// The reconciliation of the record with L1: what the node shows of each nonce that the record
// holds, read before anything is signed, through the reader of L1.
namespace cv::deployer {

/// One entry of the account's table of nonces: the versions that the record holds at a nonce, the
/// stage that signed them, what the node shows of them, and what the run does with them.
struct NonceStanding {
  enum Kind : uint8_t {
    kMined,     ///< A version of ours is in the node's chain, and succeeded.
    kReverted,  ///< The same, but it reverted.
    kWaiting,   ///< A version waits in the node's pool.
    kLost,      ///< The node holds none, and the nonce is still free: it can be published again.
    kUnknown,  ///< The same, but the record has no copy to publish (a state of an earlier version).
    /// Another transaction is in the node's chain at the nonce, of a stage that the record doesn't
    /// hold as finished: none of the versions will be (`Taker`).
    kTaken,
    /// A version signed in this run, which the transaction manager hasn't reported mined or lost.
    kSent,
  };

  /// What took a nonce (`kTaken`): a version of ours that the record dropped, or a transaction
  /// that the record doesn't hold, as another sender's of the same key.
  struct Taker {
    Hash TxHash;
    std::optional<chain::Transaction> Dropped;  ///< Ours, with `Receipt` as its receipt if known.
    std::string Stage;                          ///< The stage that signed the one of ours.
    /// Another sender's, and its receipt, where the node gives them: what it did stands on L1.
    std::optional<chain::Transaction> Tx;
    std::optional<chain::Receipt> Receipt;
  };

  uint64_t Nonce = 0;
  std::string Stage;
  Kind Standing = kLost;
  std::optional<chain::Receipt> Receipt;  ///< That of the mined version, the reverted one, or ours
                                          ///< that took the nonce.
  std::optional<Taker> TakenBy;
  std::vector<chain::Transaction> Versions;  ///< All that are known, oldest first.
  /// What the run does with the nonce, as the reconciliation, the stage that runs again and the
  /// broadcaster decide.
  enum Doing : uint8_t {
    /// Nothing more: what L1 shows stands, or what this run signs there goes out. A stage that runs
    /// again meets it, and takes it up where its scripts make the same (`TakenUp`).
    kKeep,
    kPublishAgain,  ///< What a finished stage lacks on L1: published again before the stages run.
    /// Published again as a replacement with other gas and fees, as the broadcaster sends a version
    /// whose gas is below its need or above what the node takes, or that the plan raises.
    kReplace,
    /// Replaced by a transfer of nothing, which ends the nonce without what it would do.
    kEnd,
    /// Voided: nothing of it will be mined, nothing is made again at it, and the record drops it.
    kPassOver,
  };
  Doing Does = kKeep;
  /// Taken up by a record of the stage that runs now, which the broadcaster hooked: what the
  /// scripts make there is what an earlier run made, as L1 shows it, or a CREATE2 of it that counts
  /// as deployed. Set anew for each stage as it begins (`Account::TakeUp`).
  bool TakenUp = false;
  /// First signed in this run: no earlier run made anything that the record holds at the nonce.
  bool New = false;
  /// A CREATE2 of ours whose contract another transaction put on L1: it counts as deployed.
  bool Landed = false;
  /// A CREATE2 of ours that reverted, whose contract another transaction put on L1 in a later
  /// block: it failed, and a later run finds its contract there and makes it no more.
  bool LandedLater = false;
  /// The version that the node mined is none that the record holds, but the same as one of them
  /// (`DoesTheSame`), as a wallet signs it again at other fees or gas: it is the stage's own, and
  /// the record is to hold it.
  bool SignedElsewhere = false;

  /// Whether no version of ours is mined at the nonce, while one waits or may be published again.
  bool IsOpen() const { return Standing == kWaiting || Standing == kLost; }
  /// Whether a transfer of nothing is to end the nonce, or was to.
  bool Ends() const { return Does == kEnd; }
  /// The version that the receipt names, or else the last; there must be one.
  const chain::Transaction& Version() const;
};

/// Whether `tx` is a transfer of nothing of `account`'s: no value, to itself, with no input. It
/// only ends a nonce, and makes nothing.
bool IsTransferOfNothing(const chain::Transaction& tx, const Address& account);

/// Whether a new transfer of nothing of `account`'s is to end `standing`'s nonce: it is to be
/// ended, and its last version is something else. A transfer of nothing that an earlier run signed
/// there goes out again as it is, as the node that lost it holds nothing for a new one to replace.
bool EndsAnew(const NonceStanding& standing, const Address& account);

/// Whether `tx` does what `version` does: the same target, value and input, whatever its gas and
/// fees. At a nonce of ours, it is what our stage made there, as a wallet speeds it up or signs it
/// again.
bool DoesTheSame(const chain::Transaction& tx, const chain::Transaction& version);

/// The block before that of `receipt`, after which the account's transactions at later nonces were
/// mined.
std::optional<uint64_t> BlockBefore(const chain::Receipt& receipt);

/// What the reconciliation asks of L1, and what it weighs the answers against.
struct RecordOnL1 {
  eth::Client& Node;
  Address Account;
  uint64_t Count = 0;  ///< The account's count at the node's head.
  /// Whether the state holds a stage's result, by the stage's name.
  std::function<bool(std::string_view stage)> Finished;
  /// Reads the count again, where a receipt is weighed against it.
  std::function<Result<uint64_t>()> Recount;
};

/// What the node shows of each nonce that `record` holds, in order, as `l1` says. Fails, naming
/// the transaction, where L1 contradicts the record: a nonce of a finished stage, below the count,
/// that another transaction took. One of a stage that isn't finished is `kTaken`, which its stage
/// runs again from. A transaction there that does the same as a version (`DoesTheSame`) is no
/// other's: it stands as that version mined or reverted (`SignedElsewhere`). A nonce below the
/// count of a finished stage, whose receipts a node that keeps no old ones can't give, is taken as
/// mined (with no receipt) without asking again, unless the node's blocks name another transaction
/// there (`HolderOfNonce`). A read that fails proves nothing: it is asked again, as the reader of
/// L1 asks, and then fails.
Result<std::map<uint64_t, NonceStanding>> ReadStandings(const Context& context,
                                                        const Ledger& record, const RecordOnL1& l1);

}  // namespace cv::deployer
