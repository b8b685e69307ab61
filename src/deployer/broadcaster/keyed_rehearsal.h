#pragma once

#include <set>

#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/broadcaster.h"
#include "deployer/broadcaster/gas.h"
#include "net/eth/interfaces.h"
#include "net/txmgr/fees.h"

// The plan of a broadcaster that signs with a key, made against its record and its node as they
// are, and sending nothing.
namespace cv::deployer {

/// A record with the nonce that it takes.
struct Queued {
  script::Broadcast Record;
  uint64_t Nonce = 0;
};

/// Where the records of a stage take their nonces from.
struct NonceCursor {
  uint64_t Position = 0;  ///< The nonce of the next record.
  uint64_t Next = 0;      ///< That of a stage's first new transaction.
  /// Recorded nonces that the reconciliation passed over: what a state of an earlier version kept
  /// of them, by hashes alone, is neither on L1 nor where a stage begins.
  std::set<uint64_t> PassedOver;

  /// Starts `stage`: gives the nonce of its first record. A stage that an earlier run began
  /// begins where it began then.
  uint64_t Begin(const Ledger& ledger, std::string_view stage) {
    Next = std::max({Next, Position, ledger.End()});
    Position = ledger.FirstNonceOf(stage, PassedOver).value_or(Next);
    return Position;
  }
};

/// What a rehearsal reads of the keyed broadcaster that it plans for.
class KeyedView {
 public:
  virtual ~KeyedView() = default;

  /// The account that it sends from, with its record.
  virtual deployer::Account& Account() const = 0;

  /// Whether `broadcast` is the transaction that the record holds at `nonce`.
  virtual bool IsRecordedAt(const script::Broadcast& broadcast, uint64_t nonce) const = 0;

  /// Fails unless every record meets the transaction that the record holds at its nonce, if any,
  /// and the rest can take theirs, with what is `planned` before them counted as ours.
  virtual Status CheckNonces(const Context& context, std::span<const Queued> queued,
                             std::span<const PlannedTx> planned) = 0;

  /// What the node takes for one transaction now.
  virtual Result<GasCeiling> CeilingAt(const Context& context, const chain::Header& latest) = 0;

  /// What the broadcaster would price a transaction at now.
  virtual Result<txmgr::GasPrices> SuggestGasPriceCaps(const Context& context) = 0;

  /// The node that it sends to.
  virtual eth::Backend& Node() const = 0;
};

/// A rehearsal of `keyed` from `cursor`, with what the recorded stages lack on L1, `settle`, to be
/// published before the rest.
std::unique_ptr<Rehearsal> NewKeyedRehearsal(KeyedView& keyed, NonceCursor cursor,
                                             std::vector<NonceStanding> settle);

}  // namespace cv::deployer
