#include "deployer/pipeline/plan.h"

#include <map>
#include <set>

#include "deployer/broadcaster/funds.h"
#include "deployer/inspect.h"
#include "deployer/pipeline/created_contracts.h"
#include "deployer/pipeline/l1_state.h"
#include "deployer/script_host.h"
#include "net/rpc/errors.h"

namespace cv::deployer::pipeline {
namespace {

/// The stages in the order in which they send, with how many transactions each.
std::string PerStage(std::span<const PlannedTx> txs) {
  std::vector<std::pair<std::string, size_t>> stages;
  for (const PlannedTx& tx : txs) {
    if (stages.empty() || stages.back().first != tx.Stage) {
      stages.emplace_back(tx.Stage, 0);
    }
    ++stages.back().second;
  }
  std::string text;
  for (const auto& [stage, count] : stages) {
    text += fmt::format("{}{}: {}", text.empty() ? "" : ", ", stage, count);
  }
  return text;
}

void LogPlan(const log::Logger& logger, const Rehearsed& plan) {
  if (plan.Txs.empty()) {
    logger.Info("the run sends no transaction");
    return;
  }
  uint64_t gas = 0;
  BigInt most;
  for (const PlannedTx& tx : plan.Txs) {
    gas += tx.GasLimit;
    most += tx.MostCost();
    logger.Debug("planned transaction", "stage", tx.Stage, "nonce", tx.Nonce, "to",
                 tx.To ? tx.To->Hex() : std::string("a new contract"), "gas", tx.GasLimit, "signed",
                 tx.Signed, "replaces", tx.Replaces, "feeCap", tx.FeeCap);
  }
  logger.Info("the run's plan", "transactions", plan.Txs.size(), "stages", PerStage(plan.Txs),
              "gas", gas, "cost", Ether(ExpectedBefore(plan).back()), "costAtFeeCap", Ether(most),
              "gasPrice", plan.GasPrice, "balance", Ether(plan.Balance.value_or(BigInt(0))));
}

Result<Rehearsed> Rehearse(const Env& env, std::span<const RehearsedStage> stages,
                           const Intent& intent, const State& state) {
  // The live broadcaster rehearses in a mode that sends nothing. Where nothing is sent, the
  // stages' broadcasts have nothing to tell.
  const std::unique_ptr<KeyedBroadcaster> live =
      env.Live ? env.Live->Rehearse(env.Context) : nullptr;
  DiscardBroadcaster discard;
  Broadcaster& rehearsal = live ? static_cast<Broadcaster&>(*live) : discard;
  const std::unique_ptr<script::Host> host =
      CV_TRY(DefaultScriptHost(env.Context, rehearsal, log::Logger(), env.Artifacts.L1,
                               env.L1ScriptHost.GetNonce(env.Deployer), env.Deployer),
             "failed to create the plan's L1 script host");
  State planned = state;
  const Env rehearsing = {
      .Context = env.Context,
      .StateWriter = [](const State&) { return Status(); },
      .Artifacts = env.Artifacts,
      .L1ScriptHost = *host,
      .L1Client = env.L1Client,
      .Broadcaster = rehearsal,
      .Live = live.get(),
      .Record = env.Record,
      .Deployer = env.Deployer,
      .Logger = log::Logger(),
      .Random = env.Random,
      .Allocs = env.Allocs,
  };

  CV_TRY(RestoreL1State(rehearsing, intent, planned));
  for (const RehearsedStage& stage : stages) {
    CV_TRY(env.Context.Cause());
    // The rehearsal reads L1 as the stage will, which on a slow node takes a while: say what for.
    if (live) {
      env.Logger.Info("planning stage", "stage", stage.Name);
    }
    const Status applied = RunFromStageNonce(
        rehearsing, stage.Name, [&] { return stage.Apply(rehearsing, intent, planned); });
    // Where the stage's scripts failed after a refusal of what they broadcast, they ran on what it
    // refused: the refusal tells the operator more. A node that didn't answer is told as such, so
    // that the plan is asked again.
    if (const Status refused = live ? live->Refused() : Status();
        !applied && !refused && !rpc::IsUnanswered(applied.error())) {
      return refused.error().Wrap(
          fmt::format("stage {} can't send what it broadcasts", stage.Name));
    }
    CV_TRY(applied, "stage {}", stage.Name);
    CV_TRY(DumpL1State(rehearsing, planned));
    const BroadcastReport report =
        rehearsal.Broadcast(env.Context, StageChecks(env.Context.GetClock()));
    CV_TRY(report.Err, "stage {} can't send what it broadcasts", stage.Name);
    // Each stage is held to the checks that follow it, as far as they are known before sending.
    CV_TRY(ExpectPlannedOnL1(rehearsing, {.Results = report.Results},
                             RecordedContracts(intent, planned)),
           "stage {}", stage.Name);
  }
  CV_TRY(CheckDocuments(intent, planned));

  Rehearsed rehearsed = live ? CV_TRY(live->Conclude(env.Context)) : Rehearsed{};
  CV_TRY(CheckFunds(env.Deployer, rehearsed));
  return rehearsed;
}

/// Whether `tried` is a better plan than `best`: one that can run, and sends less.
bool IsBetter(const Result<Rehearsed>& tried, const Result<Rehearsed>& best) {
  return tried && (!best || tried->Txs.size() < best->Txs.size());
}

/// `Rehearse`, and again while a rehearsal finds a stage of which what an earlier run made before
/// something that failed isn't kept (`KeyedBroadcaster::Unkept`): the plan is made with that known.
/// `told` holds the stages that the log named so, and `tries` counts the rehearsals.
Result<Rehearsed> RehearseKnowingWhatIsKept(const Env& env, std::span<const RehearsedStage> stages,
                                            const Intent& intent, const State& state,
                                            std::set<std::string>& told, size_t& tries) {
  ++tries;
  Result<Rehearsed> rehearsed = Rehearse(env, stages, intent, state);
  while (env.Live != nullptr && env.Live->Unkept().size() > told.size()) {
    for (std::string& stage : env.Live->Unkept()) {
      if (!told.contains(stage)) {
        env.Logger.Info(
            "what an earlier run of the stage made after something of it that failed, past all "
            "that the record holds, changed what the stage made before that: the stage makes that "
            "anew",
            "stage", stage);
        told.insert(std::move(stage));
      }
    }
    ++tries;
    rehearsed = Rehearse(env, stages, intent, state);
  }
  if (env.Live != nullptr) {
    CV_TRY(env.Live->Unjudged());
  }
  return rehearsed;
}

/// The plan of the run. Where a transaction of a stage is the same as more than one of what the
/// stage's earlier runs made (the record's, or what L1 shows the account did past it), a later run
/// may have made the stage anew from there, leaving an earlier one behind: each is tried, in the
/// order of the transactions, and the one kept with which the plan can run and sends least; the
/// first, where none does better.
Result<Rehearsed> BestPlan(const Env& env, std::span<const RehearsedStage> stages,
                           const Intent& intent, const State& state) {
  // Each try reads L1 as the whole plan does: past so many, the best so far stands.
  constexpr size_t kMostTries = 16;
  std::set<std::string> told;
  size_t tries = 0;
  Result<Rehearsed> best = RehearseKnowingWhatIsKept(env, stages, intent, state, told, tries);
  // What the rehearsals knew of what is kept when the best was made.
  size_t known = told.size();
  for (size_t next = 0; env.Live != nullptr && next < env.Live->Starts().size(); ++next) {
    // A node that gave no answer has said nothing of where a stage begins.
    if (!best && rpc::IsUnanswered(best.error())) {
      return best;
    }
    const Account::Start start = env.Live->Starts()[next];
    if (start.Candidates < 2) {
      continue;
    }
    env.Logger.Info(
        "a transaction of the stage is the same as more than one that its earlier runs made: the "
        "plan is tried with each, and the stage takes up the one with which it sends least",
        "stage", start.Stage, "transaction", start.At, "places", start.Candidates);
    size_t chosen = start.Chosen;
    bool cut = false;
    for (size_t candidate = 0; candidate < start.Candidates; ++candidate) {
      if (candidate == start.Chosen) {
        continue;
      }
      if (tries >= kMostTries) {
        cut = true;
        break;
      }
      env.Live->StartAt(start.Stage, start.At, candidate);
      Result<Rehearsed> tried = RehearseKnowingWhatIsKept(env, stages, intent, state, told, tries);
      if (!tried && rpc::IsUnanswered(tried.error())) {
        return tried;
      }
      if (IsBetter(tried, best)) {
        best = std::move(tried);
        chosen = candidate;
        known = told.size();
      }
    }
    env.Live->StartAt(start.Stage, start.At, chosen);
    if (cut) {
      env.Logger.Warn("the plan was tried so often that the best of those tries stands", "tries",
                      tries);
      break;
    }
  }
  // A try that found more of what isn't kept after the best was made leaves that plan behind what
  // the run will do: the chosen places are tried again with it known.
  if (told.size() > known) {
    best = RehearseKnowingWhatIsKept(env, stages, intent, state, told, tries);
  }
  return best;
}

}  // namespace

Status RunFromStageNonce(const Env& env, std::string_view name,
                         const std::function<Status()>& operation) {
  const uint64_t before = env.L1ScriptHost.GetNonce(env.Deployer);
  const std::optional<uint64_t> first = env.Broadcaster.BeginStage(name);
  if (first) {
    env.L1ScriptHost.SetNonce(env.Deployer, *first);
  }
  CV_TRY(operation());
  // A stage that sent nothing leaves the account where it was, or where the account stands on L1
  // by the record and the count, if that is later: a count that the run began with may lag.
  if (first && env.L1ScriptHost.GetNonce(env.Deployer) == *first) {
    env.L1ScriptHost.SetNonce(env.Deployer, std::max(before, *first));
  }
  return {};
}

Status CheckDocuments(const Intent& intent, const State& state) {
  for (const ChainIntent& chain : intent.Chains) {
    CV_TRY(CheckDocumentsOf(intent, state, chain.ID), "the documents of chain {} would be invalid",
           chain.ID.Big());
  }
  return {};
}

Status CheckPlan(const Env& env, std::span<const RehearsedStage> stages, const Intent& intent,
                 const State& state) {
  const Rehearsed plan =
      CV_TRY(BestPlan(env, stages, intent, state).map_error([](const Error& error) {
        // A node that gave no answer has said nothing of the deployment.
        return error.Wrap(rpc::IsUnanswered(error)
                              ? "the node could not be read, so nothing was sent"
                              : "the deployment would fail, so nothing was sent");
      }));
  LogPlan(env.Logger, plan);
  if (env.Live != nullptr) {
    env.Live->Follow(plan);
  }
  return {};
}

}  // namespace cv::deployer::pipeline
