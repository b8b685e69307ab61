#include "deployer/inspect.h"

#include "deployer/state/deploy_config.h"
#include "genesis/alloc_state.h"
#include "genesis/l2_genesis.h"

namespace cv::deployer {
namespace {

/// A chain's documents. Without `with_accounts`, the genesis stands for its accounts by a root that
/// isn't theirs: all that could fail in hashing them is checked, and the checks of the documents
/// ask nothing of the root but that the genesis block has a hash, which the block gives whatever
/// its root. Hashing the accounts of an L2 genesis takes as many instructions as a fifteenth of a
/// run of the genesis strategy, and a copy of them for the document half as many again.
Result<ChainDocuments> Build(const Intent& intent, const State& state, const Hash& chain_id,
                             bool with_accounts) {
  const ChainIntent* chain_intent =
      CV_TRY(intent.Chain(chain_id), "failed to get applied chain intent");
  const ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain ID {}", chain_id);
  const GzipData* allocs = CV_TRY(Require(chain->Allocs, "allocs"));
  const chain::Header* start = CV_TRY(Require(chain->StartBlock, "startBlock"));

  const genesis::DeployConfig config =
      CV_TRY(CombineDeployConfig(intent, *chain_intent, state, *chain),
             "failed to combine L2 init config");
  const chain::GenesisAlloc& accounts = allocs->Data().Accounts;
  genesis::Genesis l2_genesis =
      CV_TRY(genesis::NewL2Genesis(config, *start), "failed to build L2 genesis");
  CV_TRY(genesis::CheckL2Alloc(config, accounts), "failed to build L2 genesis");
  // A verkle genesis has its root from its accounts alone.
  if (with_accounts || l2_genesis.IsVerkle()) {
    l2_genesis.Alloc = accounts;
  } else {
    CV_TRY(genesis::CheckAlloc(accounts), "failed to build L2 genesis");
    l2_genesis.StateHash = Hash();
  }
  const chain::Block block = CV_TRY(l2_genesis.ToBlock(), "failed to build L2 genesis");

  rollup::Config rollup =
      CV_TRY(config.RollupConfig(*start, CV_TRY(block.Hash()), block.NumberU64()),
             "failed to build rollup config");
  CV_TRY(rollup.Check(), "generated rollup config does not pass validation");
  return ChainDocuments{std::move(l2_genesis), std::move(rollup)};
}

}  // namespace

Result<L1Contracts> L1ContractsOf(const State& state, const Hash& chain_id) {
  const ChainState* chain =
      CV_TRY(state.Chain(chain_id), "failed to get chain state for ID {}", chain_id.Big());
  return L1Contracts{
      .Tessaran = *CV_TRY(Require(state.TessaranDeployment, "tessaranDeployment")),
      .Chain = {*chain},
      .Implementations =
          *CV_TRY(Require(state.ImplementationsDeployment, "implementationsDeployment")),
  };
}

Result<ChainDocuments> GenesisAndRollup(const State& state, const Hash& chain_id) {
  if (!state.AppliedIntent) {
    return Errorf("chain state is not applied - run cv-deployer apply");
  }
  // Only a chain that the state holds has documents: name those it holds.
  CV_TRY(state.Chain(chain_id));
  return DocumentsOf(*state.AppliedIntent, state, chain_id);
}

Result<ChainDocuments> DocumentsOf(const Intent& intent, const State& state, const Hash& chain_id) {
  return Build(intent, state, chain_id, /*with_accounts=*/true);
}

Status CheckDocumentsOf(const Intent& intent, const State& state, const Hash& chain_id) {
  CV_TRY(Build(intent, state, chain_id, /*with_accounts=*/false));
  return {};
}

}  // namespace cv::deployer
