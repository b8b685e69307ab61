#include "deployer/pipeline/plan.h"

#include <map>

#include "deployer/inspect.h"
#include "deployer/pipeline/l1_state.h"
#include "deployer/script_host.h"

namespace cv::deployer::pipeline {
namespace {

constexpr uint64_t kWeiPerEther = 1'000'000'000'000'000'000;

/// What the transactions before each are expected to cost, at the current fees.
std::vector<BigInt> ExpectedBefore(const Rehearsed& plan) {
  std::vector<BigInt> before;
  BigInt spent;
  for (const PlannedTx& tx : plan.Txs) {
    before.push_back(spent);
    spent += BigInt(tx.GasNeed) * plan.GasPrice + tx.Value;
  }
  before.push_back(spent);
  return before;
}

/// The node takes a transaction only from an account that holds what it can cost at most, and the
/// account pays for those before it in the meantime.
Status CheckFunds(const Address& account, const Rehearsed& plan) {
  if (!plan.Balance || plan.Txs.empty()) {
    return {};
  }
  const std::vector<BigInt> before = ExpectedBefore(plan);
  BigInt most;
  std::optional<size_t> first_short;
  for (size_t i = 0; i < plan.Txs.size(); ++i) {
    const BigInt needed = before[i] + plan.Txs[i].MostCost();
    most = std::max(most, needed);
    if (!first_short && needed > *plan.Balance) {
      first_short = i;
    }
  }
  if (!first_short) {
    return {};
  }

  const size_t i = *first_short;
  const PlannedTx& tx = plan.Txs[i];
  return Errorf(
      "{} holds {}, but the run needs up to {} there: its transaction {} of {} (stage {}, nonce "
      "{}) needs {} when the node takes it, {} gas at up to {} wei{}, after the {} that the {} "
      "before it are expected to cost at the current fees. Fund it with {} more",
      account.Hex(), Ether(*plan.Balance), Ether(most), i + 1, plan.Txs.size(), tx.Stage, tx.Nonce,
      Ether(before[i] + tx.MostCost()), tx.GasLimit, tx.FeeCap,
      tx.Value > 0 ? fmt::format(" and {}", Ether(tx.Value)) : std::string(), Ether(before[i]), i,
      Ether(most - *plan.Balance));
}

/// Builds what `inspect` would print of each chain, and checks it.
Status CheckDocuments(const Intent& intent, const State& state) {
  for (const ChainIntent& chain : intent.Chains) {
    CV_TRY(DocumentsOf(intent, state, chain.ID), "the documents of chain {} would be invalid",
           chain.ID.Big());
  }
  return {};
}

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

Status Rehearse(const Env& env, std::span<const RehearsedStage> stages, const Intent& intent,
                const State& state) {
  const std::unique_ptr<Rehearsal> rehearsal = CV_TRY(env.Broadcaster.Rehearse(env.Context));
  const std::unique_ptr<script::Host> host =
      CV_TRY(DefaultScriptHost(env.Context, *rehearsal, log::Logger(), env.Artifacts.L1,
                               env.L1ScriptHost.GetNonce(env.Deployer), env.Deployer),
             "failed to create the plan's L1 script host");
  State planned = state;
  const Env rehearsing = {
      .Context = env.Context,
      .StateWriter = [](const State&) { return Status(); },
      .Artifacts = env.Artifacts,
      .L1ScriptHost = *host,
      .L1Client = env.L1Client,
      .Broadcaster = *rehearsal,
      .Deployer = env.Deployer,
      .Logger = log::Logger(),
      .Random = env.Random,
  };

  CV_TRY(RestoreL1State(rehearsing, intent, planned));
  for (const RehearsedStage& stage : stages) {
    CV_TRY(env.Context.Cause());
    CV_TRY(RunFromStageNonce(rehearsing, stage.Name,
                             [&] { return stage.Apply(rehearsing, intent, planned); }),
           "stage {}", stage.Name);
    CV_TRY(DumpL1State(rehearsing, planned));
    CV_TRY(rehearsal->Broadcast(env.Context, StageChecks(env.Context.GetClock())).Err,
           "stage {} can't send what it broadcasts", stage.Name);
  }
  CV_TRY(CheckDocuments(intent, planned));

  const Rehearsed rehearsed = CV_TRY(rehearsal->Conclude(env.Context));
  CV_TRY(CheckFunds(env.Deployer, rehearsed));
  LogPlan(env.Logger, rehearsed);
  env.Broadcaster.Follow(rehearsed.Txs);
  return {};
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
  if (first && env.L1ScriptHost.GetNonce(env.Deployer) == *first) {
    env.L1ScriptHost.SetNonce(env.Deployer, before);
  }
  return {};
}

Status CheckPlan(const Env& env, std::span<const RehearsedStage> stages, const Intent& intent,
                 const State& state) {
  // The genesis strategy sends nothing: what it refuses, it doesn't record.
  return Rehearse(env, stages, intent, state)
      .map_error(Wrap(intent.DeploymentStrategy.IsLive()
                          ? "the deployment would fail, so nothing was sent"
                          : "the deployment would fail, so nothing was recorded"));
}

std::string Ether(const BigInt& wei) {
  std::string fraction = fmt::format("{:0>18}", (wei % kWeiPerEther).String());
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.pop_back();
  }
  return fmt::format("{}{}{} ETH", (wei / kWeiPerEther).String(), fraction.empty() ? "" : ".",
                     fraction);
}

}  // namespace cv::deployer::pipeline
