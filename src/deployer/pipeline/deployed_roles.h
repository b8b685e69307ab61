#pragma once

#include "chain/transaction.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/pipeline/env.h"
#include "deployer/scripts/deploy_cvchain.h"

namespace cv::deployer::pipeline {

using TransactionLookup = RecordLookup;

/// The node's copies, which must hash to what the record says.
TransactionLookup NodeCopies(const Env& env);

/// Gives `input` the holders of the roles that the manager's `deploy` hands to the chain's
/// contracts, as `roles` names them. The governance token's owner is only the L2 genesis's.
void SetKeptRoles(const ChainRoles& roles, scripts::DeployCVChainInput& input);

/// Refuses a change of the roles that a recorded chain's L1 contracts keep, and of the settings
/// that its system config keeps (the gas limit and the fee scalars), naming the role or setting,
/// the recorded value and the new one: L1 would go on with the recorded ones, while the documents,
/// made from the intent, would give the new ones. The recorded holders are those that the calls of
/// the contracts manager's `deploy` for the chain in `record` (none if null) handed it, as the L1
/// bundle's manager reads them, whether or not the run that made them came to its end; with the
/// genesis strategy, they are those that the chain's contracts in the state's L1 accounts hold; and
/// where neither tells, those of the last complete run. `lookup`, if given, finds the calls that a
/// state of an earlier version recorded by their hashes alone.
Status CheckDeployedRolesUnchanged(const Env& env, const Intent& intent, const State& state,
                                   const Ledger* record, const TransactionLookup& lookup);

}  // namespace cv::deployer::pipeline
