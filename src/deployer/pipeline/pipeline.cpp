#include "deployer/pipeline/pipeline.h"

#include <thread>

#include "base/defer.h"
#include "deployer/pipeline/created_contracts.h"
#include "deployer/pipeline/deployed_roles.h"
#include "deployer/pipeline/l1_state.h"
#include "deployer/pipeline/plan.h"
#include "deployer/pipeline/record_signer.h"
#include "deployer/pipeline/stages.h"
#include "deployer/pipeline/state_record.h"
#include "genesis/dev_accounts.h"

namespace cv::deployer::pipeline {
namespace {

using ChainOperation = Status(const Env&, const Intent&, State&, const Hash& chain_id);

/// The stages that depend on the deployment strategy.
struct Strategy {
  Operation* Init;
  ChainOperation* DeployCVChain;
  ChainOperation* SetStartBlock;
  // How the plan runs the stages that need L1 for more than a read.
  ChainOperation* RehearseCVChain;
  ChainOperation* RehearseStartBlock;
};

constexpr Strategy kLiveStrategy = {
    .Init = InitLiveStrategy,
    .DeployCVChain = DeployCVChainLiveStrategy,
    .SetStartBlock = SetStartBlockLiveStrategy,
    .RehearseCVChain = RehearseCVChainLiveStrategy,
    .RehearseStartBlock = RehearseStartBlockLiveStrategy,
};

constexpr Strategy kGenesisStrategy = {
    .Init = InitGenesisStrategy,
    .DeployCVChain = DeployCVChainGenesisStrategy,
    .SetStartBlock = SetStartBlockGenesisStrategy,
    .RehearseCVChain = DeployCVChainGenesisStrategy,
    .RehearseStartBlock = SetStartBlockGenesisStrategy,
};

struct Stage {
  std::string Name;
  std::function<Operation> Apply;
  std::function<Operation> Rehearse;  ///< How the plan runs it; null for one that it leaves out.
};

std::function<Operation> ForChain(ChainOperation* operation, const Hash& chain_id) {
  return [=](const Env& env, const Intent& intent, State& state) {
    return operation(env, intent, state, chain_id);
  };
}

Stage ChainStage(std::string_view name, ChainOperation* operation, ChainOperation* rehearsal,
                 const Hash& chain_id) {
  return {ChainStageName(name, chain_id), ForChain(operation, chain_id),
          ForChain(rehearsal, chain_id)};
}

std::vector<Stage> StagesFor(const Intent& intent) {
  const Strategy& strategy = intent.DeploymentStrategy.IsLive() ? kLiveStrategy : kGenesisStrategy;
  std::vector<Stage> stages = {
      {"init", strategy.Init, nullptr},
      {"deploy-tessaran", DeployTessaran, DeployTessaran},
      {"deploy-implementations", DeployImplementations, DeployImplementations},
  };
  for (const ChainIntent& chain : intent.Chains) {
    stages.push_back(
        ChainStage("deploy-cvchain", strategy.DeployCVChain, strategy.RehearseCVChain, chain.ID));
    stages.push_back(
        ChainStage("generate-l2-genesis", GenerateL2Genesis, GenerateL2Genesis, chain.ID));
  }

  // These come last, so that every start block holds the contracts of all chains.
  for (const ChainIntent& chain : intent.Chains) {
    stages.push_back(ChainStage("set-start-block", strategy.SetStartBlock,
                                strategy.RehearseStartBlock, chain.ID));
  }
  return stages;
}

/// The stages as the plan runs them.
std::vector<RehearsedStage> RehearsalOf(std::span<const Stage> stages) {
  std::vector<RehearsedStage> rehearsed;
  for (const Stage& stage : stages) {
    if (stage.Rehearse) {
      rehearsed.push_back({stage.Name, stage.Rehearse});
    }
  }
  return rehearsed;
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

/// The first stage that the state lacks the result of, which a state of an earlier version kept
/// the transactions of by their hashes alone, with no stage: it runs again from their nonces.
std::string FirstUnrecordedStage(const Intent& intent, const State& state) {
  if (!state.TessaranDeployment) {
    return "deploy-tessaran";
  }
  if (!state.ImplementationsDeployment) {
    return "deploy-implementations";
  }
  for (const ChainIntent& chain : intent.Chains) {
    if (!state.Chain(chain.ID)) {
      return ChainStageName("deploy-cvchain", chain.ID);
    }
  }
  return {};
}

/// The states that a run of the genesis strategy writes, held until its documents are checked:
/// it sends nothing, so its stages run once, on the state itself, and what its plan would refuse
/// records nothing.
class HeldWrites {
 public:
  deployer::StateWriter Writer() {
    return [this](const State& state) {
      held_.push_back(state);
      return Status();
    };
  }

  /// Writes what is held, in order, unless the run is stopped.
  Status Write(const Env& env, const deployer::StateWriter& writer) {
    for (const State& state : std::exchange(held_, {})) {
      CV_TRY(env.Context.Cause());
      CV_TRY(writer(state), "failed to write state");
    }
    return {};
  }

 private:
  std::vector<State> held_;
};

Status RunStages(const Env& base, const Intent& intent, State& state) {
  const std::vector<Stage> stages = StagesFor(intent);
  const std::vector<RehearsedStage> rehearsal = RehearsalOf(stages);
  const bool live = intent.DeploymentStrategy.IsLive();
  Env env = base;
  HeldWrites held;
  MadeAllocs made;
  if (live) {
    // The plan's rehearsal makes each chain's allocations, which the stages then take.
    env.Allocs = &made;
    env.CheckPlan = [&, planning = env](const State& now) {
      return CheckPlan(planning, rehearsal, intent, now);
    };
  } else {
    env.StateWriter = held.Writer();
  }
  // What the plan would refuse: a stage that it runs, or the documents that they make.
  const auto refused = [&](const Error& error) {
    return error.Wrap("the deployment would fail, so nothing was recorded")
        .Wrap("error in pipeline stage apply");
  };
  CV_TRY(RestoreL1State(env, intent, state));

  for (const Stage& stage : stages) {
    CV_TRY(env.Context.Cause());
    // One bound for all that checks the stage: the broadcaster's reads of its receipts, and those
    // of the contracts and the chain that it made.
    env.Checks = StageChecks(env.Context.GetClock());
    // A stage that an earlier run began runs again from the nonce that it began at, so that its
    // transactions are the recorded ones.
    const Status applied =
        RunFromStageNonce(env, stage.Name, [&] { return stage.Apply(env, intent, state); });
    if (!applied && !live && stage.Rehearse) {
      return refused(applied.error().Wrap(fmt::format("stage {}", stage.Name)));
    }
    CV_TRY(applied, "error in pipeline stage apply");
    CV_TRY(DumpL1State(env, state));
    Status sent = [&]() -> Status {
      const BroadcastReport report = env.Broadcaster.Broadcast(env.Context, env.Checks);
      CV_TRY(report.Err, "failed to broadcast stage {}", stage.Name);
      CV_TRY(ExpectBroadcastOnL1(env, {.Results = report.Results}), "failed to check stage {}",
             stage.Name);
      return {};
    }();
    if (!sent) {
      // What a broadcaster fails at is no refusal of the plan: the stages before stay recorded.
      CV_TRY(held.Write(env, base.StateWriter));
      return sent;
    }
    CV_TRY(env.StateWriter(state), "failed to write state");
  }

  // What the record holds must all be on L1 before the run says it is done: a later stage may have
  // run while a node lost what an earlier one made.
  if (live) {
    CV_TRY(CheckRecordedContracts(env.Context, *env.L1Client, intent, state),
           "error in pipeline stage apply: the stages ran, but the directory is not whole on L1");
  }
  state.AppliedIntent = WithoutSecrets(intent);
  CV_TRY(env.StateWriter(state), "failed to write state");
  if (!live) {
    CV_TRY(CheckDocuments(intent, state).map_error(refused));
  }
  return held.Write(env, base.StateWriter);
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
  // left it, a stage's own among them, with the record of signed transactions that the ledger
  // holds: the broadcaster's, or for one that keeps none, the run's own.
  Ledger unsent;
  Ledger& ledger = env.Live != nullptr ? env.Live->Record() : unsent;
  StateRecord record(env.StateWriter, state, ledger);
  Env writing = env;
  writing.StateWriter = [&](const State& next) { return record.Record(next); };
  writing.Record = &ledger;
  ledger.Open(
      state.Transactions,
      [&](const std::vector<RecordedTransaction>& transactions) {
        return record.SetTransactions(transactions);
      },
      FirstUnrecordedStage(intent, state));
  const Defer close([&] { ledger.Open({}, {}); });
  // Before anything else about the record is asked of L1: what another account signed is no
  // standing of the key's nonces.
  if (env.Live != nullptr) {
    CV_TRY(CheckRecordSigner(ledger, env.Deployer, NodeCopies(env), env.Logger),
           "error in pipeline stage apply");
  }
  return RunStages(writing, intent, state);
}

}  // namespace cv::deployer::pipeline
