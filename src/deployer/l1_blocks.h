#pragma once

#include "deployer/l1_gas.h"
#include "deployer/l1_reader.h"
#include "deployer/planned_tx.h"
#include "net/eth/client.h"

// A plan as a node's simulation runs it: as the blocks that L1 mines next.
namespace cv::deployer {

/// How a plan's contract creations (transactions without a recipient) run in a simulation.
enum class Form {
  kCreation,  ///< As they are sent: creations.
  /// As calls, for a node whose simulation refuses a transaction without a recipient: see
  /// `StandIn`.
  kCall,
};

/// What a plan's transactions run with on L1: the block that it mines next, and what the sender
/// has.
struct L1Terms {
  GasCeiling Ceiling;  ///< What the node takes for one; `Block` is also what each block holds.
  uint64_t Number = 0;
  uint64_t Time = 0;
  std::optional<BigInt> BaseFee;
  /// What the sender holds. The simulation raises it only as far as the node's check of each
  /// transaction's fees needs, so that a plan that the account can't pay yet still runs there,
  /// and the funds check says what it lacks.
  BigInt Balance;
};

/// Where a transaction of a simulation runs: its block, and its place there.
struct Slot {
  size_t Block = 0;
  size_t Call = 0;
};

/// A plan as the node is to run it.
struct Simulation {
  std::vector<eth::SimulatedBlockCalls> Blocks;
  std::vector<Slot> Of;  ///< For each transaction.
};

/// `tx` of `from` as a call or an estimate, with `gas` and the fees that it offers, if any.
eth::CallMsg CallOf(const Address& from, const PlannedTx& tx, uint64_t gas);

/// Whether `tx` runs in `form` as a stand-in for what it is.
inline bool StandsIn(const PlannedTx& tx, Form form) { return !tx.To && form == Form::kCall; }

/// Lays `txs` of `from` with `gas` out in blocks as L1 mines them: from the next block on, a
/// stage's transactions together, as many to a block as its gas limit holds. A creation in the
/// stand-in form of `form` takes a block of its own, since the code that it puts at the sender's
/// address is taken away in the next. `raised` runs one with other gas, in the place that its
/// own gives.
Simulation LayOut(const Address& from, std::span<const PlannedTx> txs,
                  std::span<const uint64_t> gas, const L1Terms& terms, Form form,
                  std::optional<std::pair<size_t, uint64_t>> raised = std::nullopt);

/// Has the account that makes the stand-in of a creation at the first nonce send the transaction at
/// `index` of `simulation` in place of the sender, with what its fees need: whether a failure there
/// comes of the origin that the stand-in gave a constructor shows in whether it fails alike.
void SendAsStandIn(Simulation& simulation, size_t index);

/// Runs `simulation`: gives what became of each transaction, in order.
Result<std::vector<eth::SimulatedCall>> Run(const Context& context, eth::Client& node,
                                            const Simulation& simulation);

}  // namespace cv::deployer
