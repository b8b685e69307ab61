/*
 * Derives from the intent and the state which contracts are still to be loaded, then reads the
 * artifact of each from its bundle and checks it for the use it is put to. What the state already
 * records adds no need, so a run with nothing left to deploy reads no artifact here. The L1 bundle
 * goes first, and the first failure ends the check.
 */
#include "deployer/pipeline/bundle_check.h"

#include "deployer/cvcm/manager_call.h"
#include "deployer/scripts/bundle_contracts.h"
#include "script/forge/artifacts_fs.h"

namespace cv::deployer::pipeline {
namespace {

using scripts::BundleContract;

/// How a stage uses a contract of a bundle, which decides what its artifact must hold.
enum class Usage {
  kScript,   ///< Deployed and run in a host: it needs code.
  kLabel,    ///< Its artifact describes what a script deploys.
  kManager,  ///< Called on L1 through its interface.
};

struct Needed {
  BundleContract Contract;
  Usage Use;
};

std::vector<Needed> L1Needs(const Intent& intent, const State& state) {
  std::vector<Needed> needs;
  if (!state.TessaranDeployment) {
    needs.push_back({scripts::kDeployTessaranScript, Usage::kScript});
  }
  if (!state.ImplementationsDeployment) {
    needs.push_back({scripts::kDeployImplementationsScript, Usage::kScript});
    for (const auto& [label, linked] : scripts::kImplementationLabels) {
      needs.push_back({linked, Usage::kLabel});
    }
  }
  // One chain without a record is enough, as the strategy, and so the contract, is the same for
  // all: with three chains of which the first is recorded, the second adds the one entry and the
  // loop ends.
  for (const ChainIntent& chain : intent.Chains) {
    if (!state.Chain(chain.ID)) {
      needs.push_back(intent.DeploymentStrategy.IsLive()
                          ? Needed{scripts::kContractsManager, Usage::kManager}
                          : Needed{scripts::kDeployCVChainScript, Usage::kScript});
      break;
    }
  }
  return needs;
}

std::vector<Needed> L2Needs(const Intent& intent, const State& state) {
  for (const ChainIntent& chain : intent.Chains) {
    const Result<const ChainState*> recorded = state.Chain(chain.ID);
    // A chain may be recorded by its L1 deployment and still lack its allocs, so both are asked;
    // the order matters, as a failed lookup holds no pointer to follow.
    if (!recorded || !(*recorded)->Allocs) {
      return {{scripts::kL2GenesisScript, Usage::kScript}};
    }
  }
  return {};
}

Status CheckArtifact(const script::StatDirFs& bundle, const Needed& needed) {
  const auto& [name, contract] = needed.Contract;
  const script::Artifact artifact =
      CV_TRY(script::ArtifactsFS{bundle}.ReadArtifact(name, contract), "failed to read artifact {}",
             script::ArtifactPath(name, contract));

  switch (needed.Use) {
    case Usage::kScript:
      if (artifact.DeployedBytecode.Object.empty()) {
        return Errorf("script artifact {} has no code",
                      Quote(script::ArtifactPath(name, contract)));
      }
      break;
    case Usage::kManager:
      CV_TRY(cvcm::CheckManagerInterface(artifact.ABI), "artifact {}",
             script::ArtifactPath(name, contract));
      break;
    // That the artifact could be read, above, is the whole check for a label.
    case Usage::kLabel:
      break;
  }
  return {};
}

}  // namespace

Status CheckBundles(const Env& env, const Intent& intent, const State& state) {
  for (const Needed& needed : L1Needs(intent, state)) {
    CV_TRY(CheckArtifact(env.Artifacts.L1, needed), "the L1 bundle lacks what a stage needs");
  }
  for (const Needed& needed : L2Needs(intent, state)) {
    CV_TRY(CheckArtifact(env.Artifacts.L2, needed), "the L2 bundle lacks what a stage needs");
  }
  return {};
}

}  // namespace cv::deployer::pipeline
