#include "deployer/pipeline/plan.h"

#include <map>

#include "deployer/inspect.h"
#include "deployer/pipeline/l1_state.h"
#include "deployer/script_host.h"

namespace cv::deployer::pipeline {
namespace {

constexpr uint64_t kWeiPerEther = 1'000'000'000'000'000'000;

/// What the transactions before each are expected to cost, at the current fees, or at what one
/// offers, if that is less; or, `at_fee_cap`, what they can cost at most for the gas that L1 uses
/// of each: the whole of what each offers for it.
std::vector<BigInt> ExpectedBefore(const Rehearsed& plan, bool at_fee_cap = false) {
  std::vector<BigInt> before;
  BigInt spent;
  for (const PlannedTx& tx : plan.Txs) {
    before.push_back(spent);
    spent += BigInt(tx.GasNeed) * (at_fee_cap ? tx.FeeCap : std::min(plan.GasPrice, tx.FeeCap)) +
             tx.Value;
  }
  before.push_back(spent);
  return before;
}

/// The node takes a transaction only from an account that holds what it can cost at most, with
/// what the account's transactions that it holds already can cost at most, as a pool that counts
/// them together requires: those of its stage, which are in flight with it. Those of the stages
/// before are mined by then, and the account has paid for them in the meantime.
Status CheckFunds(const Address& account, const Rehearsed& plan) {
  if (!plan.Balance || plan.Txs.empty()) {
    return {};
  }
  // The fees that a block takes are up to the node: a key that holds what the run can cost at
  // most for the gas that L1 uses finishes at any tip.
  const std::vector<BigInt> before = ExpectedBefore(plan, /*at_fee_cap=*/true);
  struct Need {
    BigInt Total;     ///< What the account must hold when the node takes the transaction.
    BigInt InFlight;  ///< What those of its stage before it can cost at most.
    size_t StageStart = 0;
  };
  std::vector<Need> needs;
  BigInt most;
  std::optional<size_t> first_short;
  for (size_t i = 0; i < plan.Txs.size(); ++i) {
    Need need;
    if (i > 0 && plan.Txs[i].Stage == plan.Txs[i - 1].Stage) {
      need.StageStart = needs.back().StageStart;
      need.InFlight = needs.back().InFlight + plan.Txs[i - 1].MostCost();
    } else {
      need.StageStart = i;
    }
    need.Total = before[need.StageStart] + need.InFlight + plan.Txs[i].MostCost();
    most = std::max(most, need.Total);
    if (!first_short && need.Total > *plan.Balance) {
      first_short = i;
    }
    needs.push_back(std::move(need));
  }
  if (!first_short) {
    return {};
  }

  const size_t i = *first_short;
  const PlannedTx& tx = plan.Txs[i];
  const Need& need = needs[i];
  const size_t in_flight = i - need.StageStart;
  return Errorf(
      "{} holds {}, but its transaction {} of {} (stage {}, nonce {}) needs {} when the node takes "
      "it: {} gas at up to {} wei{}{}{}. The whole run needs up to {}: fund it with {} more",
      account.Hex(), Ether(*plan.Balance), i + 1, plan.Txs.size(), tx.Stage, tx.Nonce,
      Ether(need.Total), tx.GasLimit, tx.FeeCap,
      tx.Value > 0 ? fmt::format(" and {}", Ether(tx.Value)) : std::string(),
      in_flight > 0 ? fmt::format(", with up to {} for the {} of its stage in flight with it",
                                  Ether(need.InFlight), in_flight)
                    : std::string(),
      need.StageStart > 0
          ? fmt::format(", after the {} that the {} transactions of the stages before can "
                        "cost at most for the gas that they use on L1",
                        Ether(before[need.StageStart]), need.StageStart)
          : std::string(),
      Ether(most), Ether(most - *plan.Balance));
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
    CV_TRY(RunFromStageNonce(rehearsing, stage.Name,
                             [&] { return stage.Apply(rehearsing, intent, planned); }),
           "stage {}", stage.Name);
    CV_TRY(DumpL1State(rehearsing, planned));
    CV_TRY(rehearsal.Broadcast(env.Context, StageChecks(env.Context.GetClock())).Err,
           "stage {} can't send what it broadcasts", stage.Name);
  }
  CV_TRY(CheckDocuments(intent, planned));

  const Rehearsed rehearsed = live ? CV_TRY(live->Conclude(env.Context)) : Rehearsed{};
  CV_TRY(CheckFunds(env.Deployer, rehearsed));
  LogPlan(env.Logger, rehearsed);
  if (live) {
    env.Live->Follow(rehearsed);
  }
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

Status CheckDocuments(const Intent& intent, const State& state) {
  for (const ChainIntent& chain : intent.Chains) {
    CV_TRY(CheckDocumentsOf(intent, state, chain.ID), "the documents of chain {} would be invalid",
           chain.ID.Big());
  }
  return {};
}

Status CheckPlan(const Env& env, std::span<const RehearsedStage> stages, const Intent& intent,
                 const State& state) {
  return Rehearse(env, stages, intent, state)
      .map_error(Wrap("the deployment would fail, so nothing was sent"));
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
