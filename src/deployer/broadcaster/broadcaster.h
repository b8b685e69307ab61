#pragma once

#include <vector>

#include "base/context.h"
#include "chain/receipt.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/stage_checks.h"
#include "script/broadcast.h"

namespace cv::deployer {

/// What became of one broadcast.
struct BroadcastResult {
  script::Broadcast Broadcast;
  Hash TxHash;                            ///< Zero if nothing was mined.
  std::optional<chain::Receipt> Receipt;  ///< Absent if nothing was mined.
  Status Err;
};

CV_RECORD(BroadcastResult, CV_CAMEL_FIELD(Broadcast), CV_CAMEL_FIELD(TxHash),
          CV_CAMEL_FIELD(Receipt));

struct BroadcastReport {
  std::vector<BroadcastResult> Results;  ///< In the order of the queue.
  Status Err;                            ///< All failures in one.
};

/// Whether a stage's result is in the state, by the stage's name.
using StageRecorded = std::function<bool(std::string_view stage)>;

/// One transaction that a run is to send, as a rehearsal of its stages found it.
struct PlannedTx {
  std::string Stage;
  uint64_t Nonce = 0;
  std::optional<Address> To;  ///< Absent for a contract creation.
  BigInt Value;
  Bytes Data;
  uint64_t GasLimit = 0;
  uint64_t GasNeed = 0;  ///< What it is expected to use.
  /// The most that it offers for a unit of gas: the node takes it only from an account that holds
  /// `GasLimit` times this, and `Value`.
  BigInt FeeCap;
  bool Signed = false;  ///< An earlier run signed it, and it is still to be mined.
  /// It replaces one that an earlier run signed with less gas than it uses: a new signing, with
  /// `GasLimit`, at fees that the node takes in the earlier one's place.
  bool Replaces = false;

  /// The most that it can cost.
  BigInt MostCost() const { return BigInt(GasLimit) * FeeCap + Value; }
};

/// What a rehearsal found that the run will send, and what the account has to send it with.
struct Rehearsed {
  std::vector<PlannedTx> Txs;     ///< In the order in which the node is to take them.
  std::optional<BigInt> Balance;  ///< Absent where nothing is sent.
  BigInt GasPrice;                ///< What a unit of gas is expected to cost now.
};

class Rehearsal;

/// Collects the transactions that scripts want sent, and sends them when asked to.
class Broadcaster {
 public:
  virtual ~Broadcaster() = default;

  /// Sends all that is queued, and empties the queue whatever comes of it. Once the receipts are
  /// in, it reads them again within the stage's `checks`.
  virtual BroadcastReport Broadcast(const Context& context, const StageChecks& checks) = 0;

  /// Queues a record. Gives whether it is to be sent, and so takes a nonce of its sender: one whose
  /// effect is on L1 already is not.
  virtual bool Hook(script::Broadcast broadcast) = 0;

  /// The record of all that the account signed for the work directory, which the pipeline opens
  /// with the state's. A broadcaster that sends nothing keeps none.
  virtual Ledger* Record() { return nullptr; }

  /// Before anything is signed: has the node and the record agree. Where L1 contradicts the record
  /// it fails; what the record's recorded stages (by `recorded`) still lack on L1 it publishes
  /// again from the record and awaits. What the stage that was interrupted left is taken up when
  /// that stage runs again.
  virtual Status Reconcile(const Context& /*context*/, const StageRecorded& /*recorded*/) {
    return {};
  }

  /// Publishes again, and awaits, what the reconciliation found that the recorded stages lack on
  /// L1.
  virtual Status Settle(const Context& /*context*/) { return {}; }

  /// A broadcaster that stages can run against as they will against this one from now on, with the
  /// same nonces, records and gas limits, but which sends nothing: its broadcasts tell what would
  /// be sent. This one is left as it was.
  virtual Result<std::unique_ptr<Rehearsal>> Rehearse(const Context& context);

  /// From now on sends only what `plan` holds for the stage, at its nonce and to its target with
  /// its value and input, and with no less gas than the plan gives it; fails a broadcast that
  /// would send anything else, and sends nothing of it.
  virtual void Follow(const std::vector<PlannedTx>& /*plan*/) {}

  /// Starts the stage of that name: gives the nonce that its first transaction will take, which
  /// the scripts must run from, if the broadcaster sends with nonces.
  virtual std::optional<uint64_t> BeginStage(std::string_view /*stage*/) { return std::nullopt; }

  /// Whether `broadcast`, hooked after `ahead` more records, would be the transaction that the
  /// record holds at its nonce, which an earlier run of the stage signed.
  virtual bool IsRecordedNext(const script::Broadcast& /*broadcast*/, uint64_t /*ahead*/) const {
    return false;
  }

  /// The highest block in which a transaction of the record that the broadcaster found or saw mined
  /// was mined, or 0: a block before it lacks some of what the directory deployed.
  virtual BigInt MinedUpTo() const { return BigInt(); }

  /// Whether the run sends something before what is hooked next: what it publishes again of the
  /// record's finished stages, as after a reorganisation, or the transactions of the stages
  /// before. Until then, L1 may lack what those build.
  virtual bool SendsFirst() const { return false; }

  /// The gas limit with which `broadcast` will go to L1 if it is queued next, given the gas that
  /// the node measured for it if that is known better than by the script host (`PadGasLimit`).
  /// Fails if the node would not take its transaction. A broadcaster that knows no node only pads.
  virtual Result<uint64_t> GasLimitOf(const Context& /*context*/,
                                      const script::Broadcast& broadcast,
                                      std::optional<uint64_t> measured) {
    return PadGasLimit(broadcast.Input, broadcast.GasUsed,
                       broadcast.Type != script::BroadcastType::kCall, {.Block = UINT64_MAX},
                       measured);
  }
};

/// A broadcaster that sends nothing, and keeps what it would send.
class Rehearsal : public Broadcaster {
 public:
  /// What the broadcasts so far would have sent, with what was still to be sent before them.
  virtual Result<Rehearsed> Conclude(const Context& context) = 0;
};

/// For scripts whose effects stay in their host.
class DiscardBroadcaster final : public Broadcaster {
 public:
  BroadcastReport Broadcast(const Context&, const StageChecks&) override { return {}; }
  bool Hook(script::Broadcast) override { return true; }
};

}  // namespace cv::deployer
