#include "deployer/l1_evm.h"

#include <ranges>

#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "deployer/create2.h"
#include "deployer/l1_reader.h"
#include "evm/errors.h"
#include "evm/limits.h"
#include "net/rpc/errors.h"
#include "script/addresses.h"

namespace cv::deployer {
namespace {

constexpr size_t kSaltSize = kCreate2SaltSize;

/// The code of a JSON-RPC error with which nodes answer a call that reverted with data.
constexpr int64_t kExecutionReverted = 3;

/// The gas with which a transaction that failed is run again, to tell a revert from a want of gas:
/// more than any block holds.
constexpr uint64_t kAmpleGas = uint64_t{1} << 27;

/// The deterministic deployer as it is, but for the reason of a creation that fails, which it
/// passes on where the original drops it: salt, then init code; gives the address.
constexpr std::string_view kTellingDeployerCode =
    "366020900380602060003760003590600034f5801560205760005260146"
    "00cf35b3d600060003e3d6000fd";

Bytes CodeOf(std::string_view digits) { return Hex2Bytes(digits); }

/// The deterministic deployer's account as a run that is to tell a constructor's reason takes it.
eth::AccountOverride TellingDeployer() {
  return {.Account = script::DeterministicDeployerAddress, .Code = CodeOf(kTellingDeployerCode)};
}

bool ThroughDeployer(const PlannedTx& tx) {
  return tx.To == script::DeterministicDeployerAddress && tx.Data.size() >= kSaltSize;
}

std::string Named(const Address& from, const PlannedTx& tx, const script::Catalog& bundle) {
  return fmt::format("the transaction of stage {} at nonce {} ({})", tx.Stage, tx.Nonce,
                     TxTarget(from, tx, bundle));
}

/// The refusal of a transaction that needs more gas than the node takes.
Error TooMuchGas(const Address& from, const PlannedTx& tx, uint64_t used, uint64_t need,
                 uint64_t most, const script::Catalog& bundle) {
  return Errorf(
      "{} needs {} gas on L1 (it uses {} there{}), but the node takes at most {} for one, so "
      "the deployment doesn't fit L1",
      Named(from, tx, bundle), need, used,
      ThroughDeployer(tx) ? ", and the deterministic deployer passes on 63/64 of what is left" : "",
      most);
}

Error Reverts(const Address& from, const PlannedTx& tx, const script::Catalog& bundle,
              std::string_view reason) {
  return Errorf("{} would revert on L1: {}", Named(from, tx, bundle), reason);
}

/// The size of the init code of `tx`, where it creates a contract.
std::optional<size_t> InitCodeSize(const PlannedTx& tx) {
  if (!tx.To) {
    return tx.Data.size();
  }
  return ThroughDeployer(tx) ? std::optional(tx.Data.size() - kSaltSize) : std::nullopt;
}

/// The refusal of the first of `txs` whose init code L1 refuses for its size, if any.
std::optional<Error> OversizedInit(const Address& from, std::span<const PlannedTx> txs,
                                   const script::Catalog& bundle) {
  for (const PlannedTx& tx : txs) {
    if (const std::optional<size_t> size = InitCodeSize(tx); size > evm::kMaxInitCodeSize) {
      return Errorf("{} can't run on L1: {}", Named(from, tx, bundle),
                    evm::InitCodeSizeExceeded{*size}.Told());
    }
  }
  return std::nullopt;
}

/// Whether the node refused to run a transaction for the gas that it was given.
bool IsWantOfGas(const Error& refusal) {
  const auto* error = refusal.As<rpc::JSONError>();
  return error != nullptr && (error->Message.starts_with("gas required exceeds") ||
                              error->Message.find("out of gas") != std::string::npos ||
                              error->Message.find("intrinsic gas too low") != std::string::npos);
}

/// Whether the node answered that it has no simulation, as opposed to a failure to get an answer.
bool IsRefusal(const Error& error) { return error.As<rpc::JSONError>() != nullptr; }

/// Fails for a call of a simulation's answer that tells neither that it went through nor why it
/// failed: such an answer says nothing of the plan, and is not taken for a revert.
Status WellFormed(const eth::SimulatedCall& call) {
  if (call.Status == 1 || (call.Status == 0 && call.Error)) {
    return {};
  }
  return Errorf("the node's simulation of the plan gave a malformed answer: status {}{}",
                call.Status, call.Error ? "" : ", and no error");
}

/// What a creation that ran in the stand-in form, and failed there with ample gas, fails with:
/// no word of L1's, since the form is not what L1 runs.
constexpr FixedError ErrStandInFailed{"the stand-in of a creation failed"};

/// Whether the first of `txs` is a creation at the first nonce that runs in the stand-in form of
/// `form`, whose constructor sees another account as its origin there (`StandIn`).
bool OtherOriginFirst(std::span<const PlannedTx> txs, Form form) {
  return !txs.empty() && StandsIn(txs.front(), form) && txs.front().Nonce == 0;
}

/// Why the transaction at `index`, which failed with `gas`, failed: run again with ample gas, and,
/// where it creates a contract through the deterministic deployer, with one that tells the
/// constructor's reason, which the deterministic deployer drops. Gives the gas limit that it needs
/// where it fits the node. A revert after a creation whose constructor saw another origin is that
/// origin's doing, no word of L1's, where it fails otherwise once the stand-in's caller sends the
/// transaction: then it fails as a stand-in's failure.
Result<uint64_t> Diagnose(const Context& context, eth::Client& node, const Address& from,
                          std::span<const PlannedTx> txs, std::span<const uint64_t> gas,
                          size_t index, const L1Terms& terms, Form form,
                          const eth::SimulatedCall& failed, const script::Catalog& bundle) {
  const PlannedTx& tx = txs[index];
  const uint64_t most = terms.Ceiling.Most();
  const uint64_t limit = gas[index];
  enum class Variant { kAsPlanned, kTelling, kFromStandIn };
  const auto run_with = [&](uint64_t with, Variant variant) -> Result<eth::SimulatedCall> {
    Simulation simulation = LayOut(from, txs.first(index + 1), gas.first(index + 1), terms, form,
                                   std::pair(index, with));
    if (variant == Variant::kTelling) {
      simulation.Blocks[simulation.Of[index].Block].Overrides.push_back(TellingDeployer());
    } else if (variant == Variant::kFromStandIn) {
      SendAsStandIn(simulation, index);
    }
    eth::SimulatedCall last =
        CV_TRY(Run(context, node, simulation), "failed to run the plan on L1").back();
    CV_TRY(WellFormed(last));
    return last;
  };
  // Whether `reverted`, with `with`, may come of the origin that the stand-in of the first gave
  // its constructor: a constructor that keeps its origin makes what follows refuse the sender
  // alone, which the stand-in's caller, sending it, changes.
  const auto of_other_origin = [&](uint64_t with,
                                   const eth::SimulatedCall& reverted) -> Result<bool> {
    if (index == 0 || !OtherOriginFirst(txs, form)) {
      return false;
    }
    const eth::SimulatedCall probe = CV_TRY(run_with(with, Variant::kFromStandIn));
    return probe.Status != reverted.Status || probe.ReturnData != reverted.ReturnData;
  };
  const auto reverts = [&](std::string_view reason, uint64_t with,
                           const eth::SimulatedCall& reverted) -> Error {
    const Result<bool> other = of_other_origin(with, reverted);
    if (!other) {
      return other.error();
    }
    return *other ? Error(ErrStandInFailed) : Reverts(from, tx, bundle, reason);
  };

  const eth::SimulatedCall ample = CV_TRY(run_with(kAmpleGas, Variant::kAsPlanned));
  if (ample.Status == 1) {
    // The creator's call uses more than the creation, and is need enough.
    uint64_t need = StandsIn(tx, form) ? ample.GasUsed : GasLimitForUse(ample.GasUsed);
    if (need > most || need <= limit) {
      // What the node takes at most may still do, where the figure errs on the high side.
      const eth::SimulatedCall at_most = CV_TRY(run_with(most, Variant::kAsPlanned));
      if (at_most.Status != 1) {
        if (need <= limit && StandsIn(tx, form)) {
          return ErrStandInFailed;
        }
        return need <= limit ? reverts(bundle.Reason(failed.ReturnData), limit, failed)
                             : TooMuchGas(from, tx, ample.GasUsed, need, most, bundle);
      }
      need = most;
    }
    return PadL1GasLimit(need, most);
  }
  if (StandsIn(tx, form) || CV_TRY(of_other_origin(kAmpleGas, ample))) {
    return ErrStandInFailed;
  }
  Bytes data = ample.ReturnData;
  if (data.empty() && ThroughDeployer(tx)) {
    const Result<eth::SimulatedCall> told = run_with(kAmpleGas, Variant::kTelling);
    if (told && told->Status == 1) {
      // The constructor goes through: the deployer on L1 is what reverts.
      return Reverts(from, tx, bundle,
                     fmt::format("revert without a reason, in the code at {}, where the "
                                 "deterministic deployer is expected: the constructor goes "
                                 "through without it",
                                 script::DeterministicDeployerAddress.Hex()));
    }
    if (told) {
      data = told->ReturnData;
    }
  }
  return Reverts(from, tx, bundle, bundle.Reason(data));
}

/// Whether a simulation in `form` refused the request itself, as a node refuses a transaction
/// that it can't build, rather than failing to run it or to answer.
bool RefusesRequest(const Error& error) {
  const auto* refusal = error.As<rpc::JSONError>();
  return refusal != nullptr && refusal->Code == rpc::kInvalidParams;
}

/// Why a frame of a replay failed: its revert data, or, where it has none, that of the last frame
/// inside it that failed, as the deterministic deployer drops a constructor's; a failure other
/// than a revert as the node words it.
std::string ReasonOfReplay(const eth::ReplayedCall& frame, const script::Catalog& bundle) {
  const eth::ReplayedCall* failed = &frame;
  while (failed->Output.empty()) {
    const auto inner = std::ranges::find_if(failed->Calls | std::views::reverse,
                                            [](const auto& call) { return !call.Error.empty(); });
    if (inner == (failed->Calls | std::views::reverse).end()) {
      break;
    }
    failed = &*inner;
  }
  if (!failed->Output.empty() || failed->Error.starts_with("execution reverted")) {
    return bundle.Reason(failed->Output);
  }
  return failed->Error;
}

bool HoldsCreation(std::span<const PlannedTx> txs) {
  return std::ranges::any_of(txs, [](const PlannedTx& tx) { return !tx.To; });
}

/// The first run of a plan, in the form of its creations that the node builds.
struct FirstRun {
  Form In = Form::kCreation;
  Result<std::vector<eth::SimulatedCall>> Ran;
  bool Simulates = true;  ///< Whether the node simulates either form.
};

FirstRun RunFirst(const Context& context, eth::Client& node, const Address& from,
                  std::span<const PlannedTx> txs, std::span<const uint64_t> gas,
                  const L1Terms& terms) {
  // The plan runs as it is to be sent, its creations as creations. Only a node whose simulation
  // refuses to build a transaction without a recipient, as some answer "missing keys: [to]" where
  // they simulate calls, is asked again with each creation made by a call to code at the sender's
  // address (`StandIn`): that form is a stand-in, whose gas is a little above the creation's and
  // whose state differs at the sender's code, so it is not the first choice. A refusal that
  // names the same as the first isn't the creations' doing, and fails the plan; one that names
  // another, of a node that builds neither form, counts as a node without a simulation.
  FirstRun first = {.Ran = Run(context, node, LayOut(from, txs, gas, terms, Form::kCreation))};
  bool refuses_every_form = false;
  if (!first.Ran && RefusesRequest(first.Ran.error()) && HoldsCreation(txs)) {
    Result<std::vector<eth::SimulatedCall>> as_calls =
        Run(context, node, LayOut(from, txs, gas, terms, Form::kCall));
    const auto* refusal = first.Ran.error().As<rpc::JSONError>();
    const auto* second = as_calls ? nullptr : as_calls.error().As<rpc::JSONError>();
    if (as_calls || second == nullptr || second->Message != refusal->Message) {
      refuses_every_form = !as_calls && RefusesRequest(as_calls.error());
      first.In = Form::kCall;
      first.Ran = std::move(as_calls);
    }
  }
  first.Simulates =
      first.Ran || !(refuses_every_form || rpc::IsMethodUnsupported(first.Ran.error()));
  return first;
}

/// Leaves the plan run on L1 up to `index`, a creation that failed in the stand-in form, which is
/// no word of L1's: it and what follows are tried before each is signed, and where it is the
/// first, which L1 holds what it builds on for, by an estimate now.
Status Cut(const Context& context, eth::Client& node, const Address& from,
           std::span<const PlannedTx> txs, size_t index, const L1Terms& terms,
           const script::Catalog& bundle, PlanOnL1& plan) {
  std::fill(plan.Txs.begin() + static_cast<std::ptrdiff_t>(index), plan.Txs.end(), OnL1{});
  plan.Check = L1Check::kPart;
  plan.Ran = index;
  if (index == 0) {
    plan.Txs.front() = CV_TRY(TryOnL1(
        context, node, from, txs.front(), terms.Ceiling.Most(),
        [&] { return Result<BigInt>(terms.Balance); }, bundle));
    plan.Ran = 1;
  }
  return {};
}

/// Takes what `ran`, a run of the whole plan with `gas`, says of each transaction into `plan`.
/// Gives the first that needs more gas, which `gas` then gives it, or none where the plan is
/// done: whole, or cut where a stand-in failed.
Result<std::optional<size_t>> TakeIn(const Context& context, eth::Client& node, const Address& from,
                                     std::span<const PlannedTx> txs, std::vector<uint64_t>& gas,
                                     const L1Terms& terms, Form form,
                                     std::span<const eth::SimulatedCall> ran,
                                     const script::Catalog& bundle, PlanOnL1& plan) {
  const uint64_t most = terms.Ceiling.Most();
  for (size_t i = 0; i < txs.size(); ++i) {
    const eth::SimulatedCall& call = ran[i];
    CV_TRY(WellFormed(call), "failed to run {} on L1", Named(from, txs[i], bundle));
    if (i == 0 && OtherOriginFirst(txs, form)) {
      // Its constructor saw another origin in the stand-in form, which gives only what follows
      // its effects: L1's word on it is an estimate of the creation itself, by the sender, on the
      // latest block, which holds what it builds on.
      if (!plan.Txs[0].GasUsed) {
        plan.Txs[0] = CV_TRY(TryOnL1(
            context, node, from, txs[0], most, [&] { return Result<BigInt>(terms.Balance); },
            bundle));
        if (plan.Txs[0].GasLimit) {
          gas[0] = *plan.Txs[0].GasLimit;
          if (call.Status != 1) {
            return 0;
          }
        }
      }
      if (call.Status != 1 && txs.size() > 1) {
        // What follows ran without its effects, which L1 will have.
        CV_TRY(Cut(context, node, from, txs, 1, terms, bundle, plan));
        return std::nullopt;
      }
      continue;
    }
    if (call.Status == 1) {
      plan.Txs[i].GasUsed = call.GasUsed;
      // A creation ran with the creator's gas, and used a little more than it will.
      if (StandsIn(txs[i], form) && call.GasUsed > gas[i]) {
        if (call.GasUsed > most) {
          return TooMuchGas(from, txs[i], call.GasUsed, call.GasUsed, most, bundle);
        }
        gas[i] = PadL1GasLimit(call.GasUsed, most);
        plan.Txs[i].GasLimit = gas[i];
      }
      continue;
    }
    Result<uint64_t> need = Diagnose(context, node, from, txs, gas, i, terms, form, call, bundle);
    if (!need && need.error().Is(ErrStandInFailed)) {
      CV_TRY(Cut(context, node, from, txs, i, terms, bundle, plan));
      return std::nullopt;
    }
    gas[i] = CV_TRY(std::move(need));
    plan.Txs[i].GasLimit = gas[i];
    return i;
  }
  return std::nullopt;
}

}  // namespace

bool IsExecutionRevert(const Error& error) {
  const auto* refusal = error.As<rpc::JSONError>();
  return refusal != nullptr && (refusal->Code == kExecutionReverted ||
                                refusal->Message.starts_with("execution reverted"));
}

Bytes RevertDataOf(const Error& error) {
  const auto* refusal = error.As<rpc::JSONError>();
  if (refusal == nullptr || !refusal->Data || !refusal->Data->IsString()) {
    return {};
  }
  return hex::Decode(refusal->Data->Text()).value_or(Bytes());
}

std::string RevertReasonOf(const Context& context, eth::Client& node, const Address& from,
                           const chain::Transaction& tx, const chain::Receipt& receipt,
                           const script::Catalog& bundle) {
  // The node's replay runs it where it ran: in its block, after what came before it there. Only
  // a node without one, or whose replay contradicts the receipt, is asked to run it on the state
  // of the block before.
  if (const Result<eth::ReplayedCall> replayed =
          node.ReplayTransaction(ForRequest(context), receipt.TxHash);
      replayed && !replayed->Error.empty()) {
    return ReasonOfReplay(*replayed, bundle);
  }
  if (!receipt.BlockNumber || receipt.BlockNumber->IsZero()) {
    return "unknown: the receipt names no block";
  }
  const BigInt before = *receipt.BlockNumber - 1;
  // With the fees that it was sent with, which its code may read, and where the node refuses the
  // call for want of them, with the funds that they take: the deployer holds none.
  const bool legacy = tx.Type() == chain::LegacyTxType || tx.Type() == chain::AccessListTxType;
  const auto priced = [&](const Address& caller, const std::optional<Address>& to, Bytes data) {
    return eth::CallMsg{
        .From = caller,
        .To = to,
        .Gas = tx.Gas(),
        .GasPrice = legacy ? std::optional(tx.GasPrice()) : std::nullopt,
        .GasFeeCap = legacy ? std::nullopt : std::optional(tx.GasFeeCap()),
        .GasTipCap = legacy ? std::nullopt : std::optional(tx.GasTipCap()),
        .Value = tx.Value() > 0 ? std::optional<BigInt>(tx.Value()) : std::nullopt,
        .Data = std::move(data),
    };
  };
  const auto run = [&](const eth::CallMsg& call, eth::StateOverrides overrides = {}) {
    Result<Bytes> ran = node.CallContract(ForRequest(context), call, before, overrides);
    if (ran || IsExecutionRevert(ran.error()) || !IsRefusal(ran.error())) {
      return ran;
    }
    overrides.Accounts.push_back(
        {.Account = call.From, .Balance = BigInt(tx.Gas()) * tx.GasFeeCap() + tx.Value()});
    return node.CallContract(ForRequest(context), call, before, overrides);
  };
  const Result<Bytes> ran = run(priced(from, tx.To(), tx.Data()));
  if (ran) {
    return "unknown: the node replays no transaction, and it goes through with its fees on the "
           "state of the block before its own, so it failed on what its own block holds, which "
           "the node doesn't show: a transaction before it there, or the block's number, time or "
           "base fee";
  }
  if (!IsExecutionRevert(ran.error())) {
    return fmt::format("unknown: the node can't run it again on the block before its own: {}",
                       ran.error());
  }
  Bytes data = RevertDataOf(ran.error());
  if (data.empty() && Create2Target(tx.To(), tx.Data())) {
    // The deterministic deployer drops the constructor's reason; one that tells it, in its place,
    // runs the creation where it ran, on what its address held, with the transaction's fees.
    if (const Result<Bytes> told = run(priced(from, tx.To(), tx.Data()), {{TellingDeployer()}});
        !told) {
      data = RevertDataOf(told.error());
    }
  }
  return bundle.Reason(data);
}

std::string TxTarget(const Address& from, const std::optional<Address>& to, ByteView data,
                     uint64_t nonce, const script::Catalog& bundle) {
  const auto created = [&](ByteView init, const Address& at) {
    const std::optional<std::string> contract = bundle.ContractCreatedBy(init);
    return contract ? fmt::format("{} at {}", *contract, at.Hex()) : at.Hex();
  };
  if (!to) {
    return fmt::format("creates {}", created(data, crypto::CreateAddress(from, nonce)));
  }
  if (const std::optional<Address> target = Create2Target(to, data)) {
    return fmt::format("creates {} through the deterministic deployer",
                       created(data.subspan(kSaltSize), *target));
  }
  return fmt::format("calls {}", to->Hex());
}

std::string TxTarget(const Address& from, const PlannedTx& tx, const script::Catalog& bundle) {
  return TxTarget(from, tx.To, tx.Data, tx.Nonce, bundle);
}

namespace {

/// The node's estimate of `call` on the state that the block `after` left, or the latest.
Result<uint64_t> EstimateAfter(const Context& context, eth::Client& node, const eth::CallMsg& call,
                               const std::optional<Hash>& after) {
  return after ? node.EstimateGasAtHash(ForRequest(context), call, *after)
               : node.EstimateGas(ForRequest(context), call);
}

/// The reason of a creation through the deterministic deployer that reverted without one: the
/// deployer drops the constructor's, which one that tells it, in its place for the call, passes
/// on. The creation runs where it will, at its address and on what that holds, sent by `from` with
/// the fees that the transaction offers, its balance raised to pay for them where it holds less.
/// Fails, with the figures, where the constructor goes through alone but needs more than `most`
/// with the 64th that the deployer keeps back.
Result<Bytes> ReasonThroughDeployer(const Context& context, eth::Client& node, const Address& from,
                                    const PlannedTx& tx, uint64_t most, const BalanceRead& balance,
                                    const script::Catalog& bundle,
                                    const std::optional<Hash>& after) {
  const eth::CallMsg call = CallOf(from, tx, most);
  eth::StateOverrides overrides = {{TellingDeployer()}};
  const BigInt cost = BigInt(most) * call.GasFeeCap.value_or(BigInt(0)) + tx.Value;
  if (const Result<BigInt> held = balance(); !held || *held < cost) {
    overrides.Accounts.push_back({.Account = from, .Balance = cost});
  }
  const Result<Bytes> tried =
      after ? node.CallContractAtHash(ForRequest(context), call, *after, overrides)
            : node.CallContract(ForRequest(context), call, eth::kLatest, overrides);
  if (!tried) {
    return RevertDataOf(tried.error());
  }
  const ByteView init = ByteView(tx.Data).subspan(kSaltSize);
  const eth::CallMsg creation = {.From = script::DeterministicDeployerAddress,
                                 .Data = Bytes(init.begin(), init.end())};
  const Result<uint64_t> alone = EstimateAfter(context, node, creation, after);
  if (alone && GasLimitForUse(*alone) > most) {
    return TooMuchGas(from, tx, *alone, GasLimitForUse(*alone), most, bundle);
  }
  return Bytes();
}

}  // namespace

Result<OnL1> TryOnL1(const Context& context, eth::Client& node, const Address& from,
                     const PlannedTx& tx, uint64_t most, const BalanceRead& balance,
                     const script::Catalog& bundle, const std::optional<Hash>& after) {
  // With the fees that it offers, as it sees them on L1 (its gas price, and funds that hold
  // them): the node takes the gas that the balance pays for as its most, which the funds check
  // had the account hold for the plan's gas.
  const eth::CallMsg call = CallOf(from, tx, most);
  const Result<uint64_t> estimate = EstimateAfter(context, node, call, after);
  const auto used = [&](uint64_t gas) {
    return OnL1{
        .GasUsed = gas,
        .GasLimit = gas > tx.GasLimit ? std::optional(PadL1GasLimit(gas, most)) : std::nullopt};
  };
  if (estimate) {
    if (*estimate > most) {
      return TooMuchGas(from, tx, *estimate, *estimate, most, bundle);
    }
    return used(*estimate);
  }
  if (!IsRefusal(estimate.error())) {
    return estimate.error().Wrap(fmt::format("failed to try {} on L1", Named(from, tx, bundle)));
  }
  if (!IsExecutionRevert(estimate.error())) {
    // A node takes as the most gas what the balance pays for at the transaction's fees, so one
    // that the account can't pay for yet runs out of it: its gas without the fees is the funds
    // check's to hold against the balance, which refuses it with the figures before anything is
    // signed, and tries it with its fees once funded.
    eth::CallMsg unpriced = call;
    unpriced.GasFeeCap.reset();
    unpriced.GasTipCap.reset();
    const Result<uint64_t> bare = EstimateAfter(context, node, unpriced, after);
    const Result<BigInt> held = bare && *bare <= most ? balance() : Result<BigInt>(BigInt(0));
    if (bare && *bare <= most && held && *held < BigInt(*bare) * tx.Offer.Fee + tx.Value) {
      return used(*bare);
    }
    if (std::optional<Error> oversized = OversizedInit(from, std::span(&tx, 1), bundle)) {
      return *oversized;
    }
    if (IsWantOfGas(estimate.error())) {
      return Errorf("L1 can't run {} with the {} gas that the node takes for one: {}",
                    Named(from, tx, bundle), most, estimate.error());
    }
    return Errorf("the node refuses to estimate {}: {}", Named(from, tx, bundle), estimate.error());
  }
  Bytes data = RevertDataOf(estimate.error());
  if (data.empty() && ThroughDeployer(tx)) {
    data = CV_TRY(ReasonThroughDeployer(context, node, from, tx, most, balance, bundle, after));
  }
  if (data.empty() && tx.GasNeed > most) {
    // The node tells only that it fails with what it takes; the scripts' run used more.
    return Errorf(
        "{} needs {} gas, as the scripts' run measured it, but the node takes at most {} for one, "
        "so the deployment doesn't fit L1 (a node without simulation tells only that it fails "
        "with that)",
        Named(from, tx, bundle), tx.GasNeed, most);
  }
  if (data.empty()) {
    return Reverts(from, tx, bundle,
                   fmt::format("revert without a reason, or it needs more than the {} gas that the "
                               "node takes for one: a node without simulation doesn't tell the two "
                               "apart",
                               most));
  }
  return Reverts(from, tx, bundle, bundle.Reason(data));
}

Result<PlanOnL1> RunPlanOnL1(const Context& context, eth::Client& node, const Address& from,
                             std::span<const PlannedTx> txs, const L1Terms& terms,
                             const script::Catalog& bundle) {
  PlanOnL1 plan = {.Txs = std::vector<OnL1>(txs.size())};
  if (txs.empty()) {
    return plan;
  }
  std::vector<uint64_t> gas;
  gas.reserve(txs.size());
  for (const PlannedTx& tx : txs) {
    gas.push_back(tx.GasLimit);
  }
  FirstRun first = RunFirst(context, node, from, txs, gas, terms);
  if (!first.Simulates) {
    // A node without a simulation still estimates the first, whose state is on L1; the
    // broadcaster tries each of the others so before it signs it. Any other failure of the
    // simulation fails the plan, below.
    plan.Check = L1Check::kPart;
    plan.Ran = 1;
    plan.Txs.front() = CV_TRY(TryOnL1(
        context, node, from, txs.front(), terms.Ceiling.Most(),
        [&] { return Result<BigInt>(terms.Balance); }, bundle));
    return plan;
  }

  // A transaction that runs out of gas but fits the node with more is run again with that, and
  // so are those after it, which ran without its effects.
  Result<std::vector<eth::SimulatedCall>> ran = std::move(first.Ran);
  for (size_t rounds = 0; rounds <= txs.size(); ++rounds) {
    if (!ran) {
      if (std::optional<Error> oversized = OversizedInit(from, txs, bundle)) {
        return *oversized;
      }
      return Errorf("failed to run the plan on L1: {}", ran.error());
    }
    const std::optional<size_t> raised =
        CV_TRY(TakeIn(context, node, from, txs, gas, terms, first.In, *ran, bundle, plan));
    if (!raised) {
      return plan;
    }
    ran = Run(context, node, LayOut(from, txs, gas, terms, first.In));
  }
  return Errorf("the node's simulation of the plan kept failing with more gas");
}

}  // namespace cv::deployer
