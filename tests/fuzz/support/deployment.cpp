#include "fuzz/support/deployment.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "deployer/inspect.h"
#include "deployer/state/deploy_config.h"
#include "genesis/l2_genesis.h"

namespace cv::fuzz {
namespace {

using namespace deployer;

constexpr Hash kChainID = HexToHash("0x0385");
constexpr Address kSomeone = HexToAddress("0xaa");

/// A record all of whose fields are `kSomeone`.
template <class T>
T Filled() {
  T record;
  ForEachField<T>([&]<class F>(const F&) { F::Of(record) = kSomeone; });
  return record;
}

Status InspectChain(const State& state, const ChainState& chain, const chain::GenesisAlloc& alloc) {
  const Intent* intent = CV_TRY(Require(state.AppliedIntent, "appliedIntent"));
  const chain::Header* start = CV_TRY(Require(chain.StartBlock, "startBlock"));
  const genesis::DeployConfig config =
      CV_TRY(CombineDeployConfig(*intent, *CV_TRY(intent->Chain(chain.ID)), state, chain));
  (void)config.Check(log::Logger());

  genesis::Genesis genesis = CV_TRY(genesis::NewL2Genesis(config, *start));
  genesis.Alloc = alloc;
  CV_TRY(json::Marshal(genesis));

  const chain::Block block = CV_TRY(genesis.ToBlock());
  const rollup::Config rollup =
      CV_TRY(config.RollupConfig(*start, CV_TRY(block.Hash()), block.NumberU64()));
  CV_TRY(json::Marshal(rollup));
  return rollup.Check();
}

}  // namespace

State SampleState() {
  const Intent intent = {
      .DeploymentStrategy = {"genesis"},
      .L1ChainID = 900,
      .TessaranRoles = Filled<TessaranRoles>(),
      .L1ContractsLocator = DefaultL1ContractsLocator(),
      .L2ContractsLocator = Must(ArtifactsLocator::UnmarshalText("https://u:p@host:1/a%20b?c")),
      .Chains = {{kChainID, kSomeone, kSomeone, kSomeone, 50, 6, Filled<ChainRoles>()}},
      .GlobalDeployOverrides = {{"l2BlockTime", Must(json::Parse("1"))}},
  };
  return {
      .Version = kStateVersion,
      .AppliedIntent = intent,
      .TessaranDeployment = Filled<TessaranDeployment>(),
      .ImplementationsDeployment = Filled<ImplementationsDeployment>(),
      .Chains = {{Filled<ChainDeployment>(), kChainID, GzipData(), chain::Header{.Time = 1}}},
      .L1StateDump = GzipData(),
  };
}

Intent SampleIntentWithOverrides() {
  Intent intent = *SampleState().AppliedIntent;
  ChainIntent& chain = intent.Chains.front();
  chain.DeployOverrides =
      Must(json::Decode<Overrides>(Must(json::ToValue(DefaultDeployConfig(chain)))));
  return intent;
}

void Inspect(const State& state, const chain::GenesisAlloc& alloc) {
  for (const ChainState& chain : state.Chains) {
    (void)L1ContractsOf(state, chain.ID);
    (void)InspectChain(state, chain, alloc);
  }
}

}  // namespace cv::fuzz
