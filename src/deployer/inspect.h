#pragma once

#include "deployer/state/state.h"
#include "genesis/genesis.h"
#include "genesis/rollup/config.h"

// The documents about one chain that follow from a state. The same state always gives the same.
namespace cv::deployer {

/// A chain's contracts, described without the two that only permissionless games use.
struct CvChainDeployment : ChainDeployment {};

CV_RECORD(CvChainDeployment,
          CV_GROUP(ChainDeployment)
              .Without<&ChainDeployment::FaultDisputeGameAddress,
                       &ChainDeployment::DelayedWETHPermissionlessGameProxyAddress>());

/// Every L1 contract that a chain relies on.
struct L1Contracts {
  TessaranDeployment Tessaran;
  CvChainDeployment Chain;
  ImplementationsDeployment Implementations;
};

CV_RECORD(L1Contracts, CV_FIELD(Tessaran, "tessaranDeployment"),
          CV_FIELD(Chain, "cvChainDeployment"),
          CV_FIELD(Implementations, "implementationsDeployment"));

/// Works as soon as the chain is deployed, even if `apply` has not finished.
Result<L1Contracts> L1ContractsOf(const State& state, const Hash& chain_id);

struct ChainDocuments {
  genesis::Genesis Genesis;
  rollup::Config Rollup;
};

/// Builds both from the applied intent, and checks the rollup configuration.
Result<ChainDocuments> GenesisAndRollup(const State& state, const Hash& chain_id);

/// The same from `intent`, which need not have been applied yet.
Result<ChainDocuments> DocumentsOf(const Intent& intent, const State& state, const Hash& chain_id);

/// Fails where `DocumentsOf` would, and builds no more of them than that needs: the genesis that
/// it checks holds no accounts, and the hash of its block isn't that of the one that `DocumentsOf`
/// gives.
Status CheckDocumentsOf(const Intent& intent, const State& state, const Hash& chain_id);

}  // namespace cv::deployer
