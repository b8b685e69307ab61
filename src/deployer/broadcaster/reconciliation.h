#pragma once

#include <map>

#include "deployer/broadcaster/ledger.h"
#include "net/eth/client.h"

// The reconciliation of the record with L1: what the node shows of each nonce that the record
// holds, read before anything is signed, through the reader of L1.
namespace cv::deployer {

/// What the node shows of the transaction that the record holds at one nonce.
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
  };

  /// What took a nonce (`kTaken`): a version of ours that the record dropped, or a transaction
  /// that the record doesn't hold, as another sender's of the same key.
  struct Taker {
    Hash TxHash;
    std::optional<chain::Transaction> Dropped;  ///< Ours, with `Receipt` as its receipt if known.
    std::string Stage;                          ///< The stage that signed the one of ours.
  };

  uint64_t Nonce = 0;
  std::string Stage;
  Kind Standing = kLost;
  std::optional<chain::Receipt> Receipt;  ///< That of the mined version, the reverted one, or ours
                                          ///< that took the nonce.
  std::optional<Taker> TakenBy;
  std::vector<chain::Transaction> Versions;  ///< All that are known, oldest first.
  /// To be replaced by a transfer of nothing, which ends the nonce without what it would do.
  bool Cancel = false;
  /// A CREATE2 of ours whose contract another transaction put on L1: it counts as deployed.
  bool Landed = false;

  /// Whether no version of ours is mined at the nonce, while one waits or may be published again.
  bool IsOpen() const { return Standing == kWaiting || Standing == kLost; }
};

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
/// runs again from. A nonce below the count of a finished stage, whose receipts a node that keeps
/// no old ones can't give, is taken as mined (with no receipt) without asking again, unless the
/// node's blocks name another transaction there (`HolderOfNonce`). A read that fails proves
/// nothing: it is asked again, as the reader of L1 asks, and then fails.
Result<std::map<uint64_t, NonceStanding>> ReadStandings(const Context& context,
                                                        const Ledger& record, const RecordOnL1& l1);

}  // namespace cv::deployer
