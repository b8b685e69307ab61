#include "deployer/pipeline/pipeline.h"

#include <thread>

#include "base/defer.h"
#include "deployer/l1_node.h"
#include "deployer/pipeline/created_contracts.h"
#include "deployer/pipeline/l1_state.h"
#include "deployer/pipeline/stages.h"
#include "deployer/pipeline/state_record.h"
#include "genesis/dev_accounts.h"

namespace cv::deployer::pipeline {
namespace {

using Operation = Status(const Env&, const Intent&, State&);
using ChainOperation = Status(const Env&, const Intent&, State&, const Hash& chain_id);

/// The stages that depend on the deployment strategy.
struct Strategy {
  Operation* Init;
  ChainOperation* DeployCVChain;
  ChainOperation* SetStartBlock;
};

constexpr Strategy kLiveStrategy = {
    .Init = InitLiveStrategy,
    .DeployCVChain = DeployCVChainLiveStrategy,
    .SetStartBlock = SetStartBlockLiveStrategy,
};

constexpr Strategy kGenesisStrategy = {
    .Init = InitGenesisStrategy,
    .DeployCVChain = DeployCVChainGenesisStrategy,
    .SetStartBlock = SetStartBlockGenesisStrategy,
};

struct Stage {
  std::string Name;
  std::function<Operation> Apply;
};

Stage ChainStage(std::string_view name, ChainOperation* operation, const Hash& chain_id) {
  return {fmt::format("{}-{}", name, chain_id),
          [=](const Env& env, const Intent& intent, State& state) {
            return operation(env, intent, state, chain_id);
          }};
}

std::vector<Stage> StagesFor(const Intent& intent) {
  const Strategy& strategy = intent.DeploymentStrategy.IsLive() ? kLiveStrategy : kGenesisStrategy;
  std::vector<Stage> stages = {
      {"init", strategy.Init},
      {"deploy-tessaran", DeployTessaran},
      {"deploy-implementations", DeployImplementations},
  };
  for (const ChainIntent& chain : intent.Chains) {
    stages.push_back(ChainStage("deploy-cvchain", strategy.DeployCVChain, chain.ID));
    stages.push_back(ChainStage("generate-l2-genesis", GenerateL2Genesis, chain.ID));
  }

  // These come last, so that every start block holds the contracts of all chains.
  for (const ChainIntent& chain : intent.Chains) {
    stages.push_back(ChainStage("set-start-block", strategy.SetStartBlock, chain.ID));
  }
  return stages;
}

/// A state is passed on to others, and nothing is downloaded from the locators that it records.
Intent WithoutSecrets(Intent intent) {
  for (auto* locator : {&intent.L1ContractsLocator, &intent.L2ContractsLocator}) {
    if (*locator && (*locator)->URL) {
      (*locator)->URL->HideSecrets();
    }
  }
  return intent;
}

/// The transactions of failed sends that still wait in the node's pool. One that can't be looked up
/// may, and the next run looks again.
std::vector<WaitingTransaction> WaitingInPool(const Env& env) {
  std::vector<WaitingTransaction> waiting;
  if (env.L1Client == nullptr) {
    return waiting;
  }
  const Context checks = ForChecks(env.Context);
  for (const UnfinishedSend& send : env.Broadcaster.Unfinished()) {
    for (const Hash& version : send.Versions) {
      const Result<bool> found = IsWaitingInPool(checks, *env.L1Client, version);
      if (!found) {
        env.Logger.Warn("failed to look up a transaction that may wait in the pool", "nonce",
                        send.Nonce, "hash", version.Hex(), "err", found.error());
      }
      if (!found || *found) {
        waiting.push_back({.Nonce = send.Nonce, .Hash = version});
      }
    }
  }
  return waiting;
}

/// After a failure, adds the transactions that the run left waiting to the state last written, and
/// writes that again. The failed stage's own changes stay unwritten, so it runs again next time.
void RecordWaiting(const Env& env, StateRecord& record) {
  const std::vector<WaitingTransaction> waiting = WaitingInPool(env);
  if (waiting.empty()) {
    return;
  }
  const Status write = record.Update([&](State& written) {
    for (const WaitingTransaction& tx : waiting) {
      if (std::ranges::find(written.WaitingTransactions, tx) == written.WaitingTransactions.end()) {
        written.WaitingTransactions.push_back(tx);
      }
    }
    std::ranges::sort(written.WaitingTransactions, {}, &WaitingTransaction::Nonce);
  });
  if (!write) {
    env.Logger.Error("failed to record the transactions that wait in the pool", "err",
                     write.error());
    return;
  }
  env.Logger.Warn("transactions of this run wait in the node's pool unmined", "count",
                  waiting.size());
}

Status RunStages(const Env& env, const Intent& intent, State& state) {
  CV_TRY(RestoreL1State(env, intent, state));

  for (const Stage& stage : StagesFor(intent)) {
    CV_TRY(env.Context.Cause());
    CV_TRY(stage.Apply(env, intent, state), "error in pipeline stage apply");
    CV_TRY(DumpL1State(env, state));
    const BroadcastReport report = env.Broadcaster.Broadcast(env.Context);
    CV_TRY(report.Err, "failed to broadcast stage {}", stage.Name);
    CV_TRY(ExpectCreatedContractsOnL1(env, report.Results), "failed to check stage {}", stage.Name);
    CV_TRY(env.StateWriter(state), "failed to write state");
  }

  state.AppliedIntent = WithoutSecrets(intent);
  return env.StateWriter(state).map_error(Wrap("failed to write state"));
}

}  // namespace

Status ApplyPipeline(const Env& env, const Intent& intent, State& state) {
  // The genesis strategy's last stage needs these, and they take a tenth of a run's instructions.
  // They get a thread of their own, joined on every way out, since a command that runs scripts
  // limits the task pool to the caller's thread, where they would hold up the stages.
  std::jthread derive_dev_accounts;
  if (!intent.DeploymentStrategy.IsLive()) {
    derive_dev_accounts = std::jthread(genesis::DevAccounts);
  }

  // Every write goes through one record of what is on disk, as it was read and as every write
  // left it, a stage's own among them.
  StateRecord record(env.StateWriter, state);
  Env writing = env;
  writing.StateWriter = [&](const State& next) { return record.Record(next); };
  env.Broadcaster.RecordPublications(
      [&](uint64_t nonce, const Hash& tx) { return record.AddSigned(nonce, tx); });
  const Defer forget([&] { env.Broadcaster.RecordPublications({}); });

  Status run = RunStages(writing, intent, state);
  if (!run) {
    RecordWaiting(env, record);
  }
  return run;
}

}  // namespace cv::deployer::pipeline
