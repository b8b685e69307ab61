#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "deployer/pipeline/env.h"

namespace cv::deployer::pipeline {

/// A contract that a mined transaction of ours created, under the name that an error gives it.
struct CreatedContract {
  std::string Name;  ///< As the stage's documents call it.
  cv::Address Address;
};

/// Every contract of every recorded stage, which the documents name and later stages call or build
/// on, under its key in the state. Those of a published release come from the release, not from
/// an earlier run. A release's implementations are recorded as the zero address, as are contracts
/// that a chain's configuration leaves out: there is nothing to look for there.
std::vector<CreatedContract> RecordedContracts(const Intent& intent, const State& state);

/// Refuses a work directory whose contracts (`RecordedContracts`) this node lacks, as a fresh node
/// with the same chain id, one that a directory of the other strategy never reached, or one that
/// reorganised them away: at the start of a run, and before a run that sent ends. The reads are at
/// the block that the node calls its latest, which a node that lags may name for a while: what it
/// lacks it lacks there too.
Status CheckRecordedContracts(const Context& context, eth::Client& client, const Intent& intent,
                              const State& state);

/// What one broadcast of a stage put on L1: the pipeline's of what the stage's scripts hooked, or
/// a stage's own.
struct BroadcastOnL1 {
  std::span<const BroadcastResult> Results;
  /// Contracts that calls among `Results` made, as the called contract told of them, or that L1
  /// holds from such a call of an earlier run.
  std::span<const CreatedContract> MadeByCalls;
  uint64_t MadeIn = 0;  ///< The block of `MadeByCalls`, where no receipt of `Results` is later.
};

/// Fails, naming the first contract by its name (or by the transaction that created it), unless
/// L1 shows that every contract that the broadcast created is the stage's: a plain creation's
/// receipt created it at the address that the script used, a CREATE2's address follows from its
/// salt and init code, and L1 holds code at each of them that holds code in `env.L1ScriptHost`,
/// where the stage's scripts ran, and at each of `MadeByCalls`, as `ReadExpectedCode` finds. A
/// creation whose constructor returned no code in the scripts' run is not expected to hold any on
/// L1. The code itself is not compared, as constructors may keep what differs between chains. The
/// stage has paid, so only answers without code in every try of the reader's schedule fail it; a
/// node that gives no verdict leaves the receipts standing, and a warning says so. Does nothing
/// for the genesis strategy.
///
/// The reads are bound by `env.Checks` and do not end with `env.Context`: a stage whose
/// transactions were mined is checked and recorded even when the run is interrupted meanwhile.
Status ExpectBroadcastOnL1(const Env& env, const BroadcastOnL1& broadcast);

/// What the plan knows of the checks that follow a stage before it is sent: fails, naming the
/// first, where a creation of `planned` leaves no code in the scripts' run (`env.L1ScriptHost`) at
/// a contract that `recorded` names. L1's run would leave none either, and while the check after
/// the stage takes that, every later run refuses a work directory that records a contract without
/// code. What L1 holds where the scripts' run left code is known only once the stage is mined.
Status ExpectPlannedOnL1(const Env& env, const BroadcastOnL1& planned,
                         std::span<const CreatedContract> recorded);

}  // namespace cv::deployer::pipeline
