#pragma once

#include "deployer/pipeline/env.h"
#include "deployer/scripts/l2_genesis.h"

/// The stages of `apply`, in their order. Each records its result in the state only on success, and
/// but for the first and the last does nothing if that result is already there.
namespace cv::deployer::pipeline {

/// The name of a stage of one chain: its own, and the chain's id in 64 hex digits.
inline std::string ChainStageName(std::string_view stage, const Hash& chain_id) {
  return fmt::format("{}-{}", stage, chain_id);
}

/// Checks the state's version and the intent, with each deploy config that a later stage makes, and
/// draws the CREATE2 salt if there is none.
Status InitGenesisStrategy(const Env& env, const Intent& intent, State& state);

/// The same, and checks the node, what an earlier run applied, and that the node holds the recorded
/// contracts that later stages use. For a published release it records the shared contracts, which
/// are on L1 already.
Status InitLiveStrategy(const Env& env, const Intent& intent, State& state);

Status DeployTessaran(const Env& env, const Intent& intent, State& state);

Status DeployImplementations(const Env& env, const Intent& intent, State& state);

/// Deploys a chain's contracts in the L1 host.
Status DeployCVChainGenesisStrategy(const Env& env, const Intent& intent, State& state,
                                    const Hash& chain_id);

/// Has the contracts manager on L1 deploy a chain's contracts, and writes the state at once. For a
/// published release it then looks up the implementations, which a later run can finish.
Status DeployCVChainLiveStrategy(const Env& env, const Intent& intent, State& state,
                                 const Hash& chain_id);

/// The rehearsal of the above: the contracts manager in the L1 host deploys the chain, as it will
/// on L1, and its transaction goes to the broadcaster with the gas that it used there.
Status RehearseCVChainLiveStrategy(const Env& env, const Intent& intent, State& state,
                                   const Hash& chain_id);

/// The allocations of chains that the L2 genesis script made, by what it made them from, which
/// it gives the same whatever the run: those of the live plan's rehearsal are the stage's own,
/// unless what L1 did changed what they are made from.
class MadeAllocs {
 public:
  const GzipData* Find(const scripts::L2GenesisInput& input) const;
  void Add(scripts::L2GenesisInput input, GzipData allocs);

 private:
  std::vector<std::pair<scripts::L2GenesisInput, GzipData>> made_;
};

/// Makes a chain's allocations, in a host of their own, or takes those that `env.Allocs` holds.
Status GenerateL2Genesis(const Env& env, const Intent& intent, State& state, const Hash& chain_id);

/// Starts a chain at the genesis block of a development L1 that holds the stored dump and begins
/// now.
Status SetStartBlockGenesisStrategy(const Env& env, const Intent& intent, State& state,
                                    const Hash& chain_id);

/// Starts a chain at the latest block of L1, once the node gives one that holds the chain's
/// contracts and comes after all that the run sent. A node that lags is asked again for a while.
Status SetStartBlockLiveStrategy(const Env& env, const Intent& intent, State& state,
                                 const Hash& chain_id);

/// The rehearsal of the above, which can't wait for what is not sent: the recorded start block,
/// or else L1's latest block.
Status RehearseStartBlockLiveStrategy(const Env& env, const Intent& intent, State& state,
                                      const Hash& chain_id);

}  // namespace cv::deployer::pipeline
