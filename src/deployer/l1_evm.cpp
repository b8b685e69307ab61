#include "deployer/l1_evm.h"

#include <ranges>

#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/create2.h"
#include "deployer/cvcm/manager_trial.h"
#include "deployer/l1_reader.h"
#include "evm/limits.h"
#include "net/rpc/errors.h"
#include "script/addresses.h"

namespace cv::deployer {
namespace {

constexpr size_t kSaltSize = kCreate2SaltSize;

/// The gas with which a transaction that failed is run again, to tell a revert from a want of gas:
/// more than any block holds.
constexpr uint64_t kAmpleGas = uint64_t{1} << 27;

/// How a plan's contract creations (transactions without a recipient) run in a simulation.
enum class Form {
  kCreation,  ///< As they are sent: creations.
  /// As calls, for a node whose simulation refuses a transaction without a recipient: see
  /// `kCreator`.
  kCall,
};

/// Who sends a contract creation in a simulation that takes it only as a call: it calls the code of
/// `kCreatorCode`, put at the deployer's address, which creates the contract from the call's data
/// with the deployer's nonce, as the transaction would.
constexpr Address kCreator = HexToAddress("0x000000000000000000000000000000000000c7ea");

/// calldatacopy(0, 0, calldatasize); if iszero(create(callvalue, 0, calldatasize)) then revert
/// with what the init code reverted with.
constexpr std::string_view kCreatorCode = "36600060003736600034f015601057005b3d600060003e3d6000fd";

/// The deterministic deployer as it is, but for the reason of a creation that fails, which it
/// passes on where the original drops it: salt, then init code; gives the address.
constexpr std::string_view kTellingDeployerCode =
    "366020900380602060003760003590600034f5801560205760005260146"
    "00cf35b3d600060003e3d6000fd";

Bytes CodeOf(std::string_view digits) { return Hex2Bytes(digits); }

bool ThroughDeployer(const PlannedTx& tx) {
  return tx.To == script::DeterministicDeployerAddress && tx.Data.size() >= kSaltSize;
}

/// The gas of the creator's call that leaves the init code of a creation with at least the gas
/// that the transaction leaves it with `gas`: beyond what the creation passes on, the copy of the
/// init code into memory.
uint64_t CreatorGas(uint64_t gas, size_t size) {
  constexpr uint64_t kPerWord = 6;
  constexpr uint64_t kQuadDivisor = 512;
  constexpr uint64_t kOps = 100;
  const uint64_t words = (size + 31) / 32;
  return GasLimitForUse(gas) + kPerWord * words + words * words / kQuadDivisor + kOps;
}

/// The block in which `tx` runs with `gas`, in `form`, after one that created a contract if
/// `after_creation`.
eth::SimulatedBlockCalls BlockOf(const Address& from, const PlannedTx& tx, const L1Terms& terms,
                                 uint64_t gas, bool after_creation, Form form) {
  eth::SimulatedBlockCalls block;
  eth::CallMsg call = {
      .From = from,
      .To = tx.To,
      .Gas = gas,
      .GasFeeCap = tx.FeeCap,
      .GasTipCap = std::min(terms.Tip, tx.FeeCap),
      .Value = tx.Value > 0 ? std::optional<BigInt>(tx.Value) : std::nullopt,
      .Data = tx.Data,
  };
  if (!tx.To && form == Form::kCall) {
    block.Overrides.push_back({.Account = from, .Code = CodeOf(kCreatorCode), .Nonce = tx.Nonce});
    block.Overrides.push_back({.Account = kCreator, .Balance = terms.Funds});
    call.From = kCreator;
    call.To = from;
    call.Gas = CreatorGas(gas, tx.Data.size());
  } else if (after_creation && form == Form::kCall) {
    block.Overrides.push_back({.Account = from, .Code = Bytes()});
  }
  if (call.Gas > terms.Ceiling.Block) {
    block.GasLimit = call.Gas;
  }
  block.Calls.push_back(std::move(call));
  return block;
}

std::vector<eth::SimulatedBlockCalls> BlocksOf(const Address& from, std::span<const PlannedTx> txs,
                                               std::span<const uint64_t> gas, const L1Terms& terms,
                                               Form form) {
  std::vector<eth::SimulatedBlockCalls> blocks;
  blocks.reserve(txs.size());
  for (size_t i = 0; i < txs.size(); ++i) {
    blocks.push_back(BlockOf(from, txs[i], terms, gas[i], i > 0 && !txs[i - 1].To, form));
  }
  if (!blocks.empty()) {
    blocks.front().Overrides.push_back({.Account = from, .Balance = terms.Funds});
  }
  return blocks;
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
      return Errorf(
          "{} can't run on L1: its init code has {} bytes, over the {} bytes that EIP-3860 allows "
          "for one creation",
          Named(from, tx, bundle), *size, evm::kMaxInitCodeSize);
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

/// Runs `blocks` and gives the result of the last one's call.
Result<eth::SimulatedCall> LastOf(const Context& context, eth::Client& node,
                                  const std::vector<eth::SimulatedBlockCalls>& blocks) {
  std::vector<eth::SimulatedBlock> ran =
      CV_TRY(node.SimulateV1(ForRequest(context), blocks), "failed to run the plan on L1");
  if (ran.size() != blocks.size() || ran.back().Calls.size() != 1) {
    return Errorf("the node's simulation of the plan gave {} blocks for {}", ran.size(),
                  blocks.size());
  }
  CV_TRY(WellFormed(ran.back().Calls.front()));
  return std::move(ran.back().Calls.front());
}

/// Why the transaction at `index`, which failed with the gas of `blocks`, failed: run again with
/// ample gas, and, where it creates a contract through the deterministic deployer, with one that
/// tells the constructor's reason, which the deterministic deployer drops. Gives the gas limit
/// that it needs where it fits the node.
Result<uint64_t> Diagnose(const Context& context, eth::Client& node, const Address& from,
                          std::span<const PlannedTx> txs,
                          std::vector<eth::SimulatedBlockCalls> blocks, size_t index,
                          uint64_t limit, const L1Terms& terms, Form form,
                          const eth::SimulatedCall& failed, const script::Catalog& bundle) {
  const PlannedTx& tx = txs[index];
  const uint64_t most = terms.Ceiling.Most();
  const bool after_creation = index > 0 && !txs[index - 1].To;
  blocks.resize(index + 1);
  const auto run_with = [&](uint64_t gas) -> Result<eth::SimulatedCall> {
    eth::SimulatedBlockCalls block = BlockOf(from, tx, terms, gas, after_creation, form);
    if (index == 0) {
      block.Overrides.push_back({.Account = from, .Balance = terms.Funds});
    }
    blocks[index] = std::move(block);
    return LastOf(context, node, blocks);
  };

  const eth::SimulatedCall ample = CV_TRY(run_with(kAmpleGas));
  if (ample.Status == 1) {
    // The creator's call uses more than the creation, and is need enough.
    uint64_t need =
        tx.To || form == Form::kCreation ? GasLimitForUse(ample.GasUsed) : ample.GasUsed;
    if (need > most || need <= limit) {
      // What the node takes at most may still do, where the figure errs on the high side.
      const eth::SimulatedCall at_most = CV_TRY(run_with(most));
      if (at_most.Status != 1) {
        return need <= limit ? Reverts(from, tx, bundle, bundle.Reason(failed.ReturnData))
                             : TooMuchGas(from, tx, ample.GasUsed, need, most, bundle);
      }
      need = most;
    }
    return PadL1GasLimit(need, most);
  }
  Bytes data = ample.ReturnData;
  if (data.empty() && ThroughDeployer(tx)) {
    blocks[index].Overrides.push_back(
        {.Account = script::DeterministicDeployerAddress, .Code = CodeOf(kTellingDeployerCode)});
    const Result<eth::SimulatedCall> told = LastOf(context, node, blocks);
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

}  // namespace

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
  eth::CallMsg call = {
      .From = from,
      .To = tx.To(),
      .Gas = tx.Gas(),
      .Value = tx.Value() > 0 ? std::optional<BigInt>(tx.Value()) : std::nullopt,
      .Data = tx.Data(),
  };
  const Result<Bytes> ran = node.CallContract(ForRequest(context), call, before);
  if (ran) {
    return "unknown: it goes through on the state of the block before its own, so it failed on "
           "what a transaction before it in its block did, or on its block's number or time";
  }
  if (!cvcm::IsExecutionRevert(ran.error())) {
    return fmt::format("unknown: the node can't run it again on the block before its own: {}",
                       ran.error());
  }
  Bytes data = cvcm::RevertDataOf(ran.error());
  if (data.empty() && Create2Target(tx.To(), tx.Data())) {
    // The deterministic deployer drops the constructor's reason; the init code run as a creation
    // of its own, by the deployer, tells it.
    const ByteView init = ByteView(tx.Data()).subspan(kSaltSize);
    call = {.From = script::DeterministicDeployerAddress,
            .Gas = tx.Gas(),
            .Data = Bytes(init.begin(), init.end())};
    if (const Result<Bytes> told = node.CallContract(ForRequest(context), call, before); !told) {
      data = cvcm::RevertDataOf(told.error());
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

Result<OnL1> TryOnL1(const Context& context, eth::Client& node, const Address& from,
                     const PlannedTx& tx, uint64_t most, const script::Catalog& bundle,
                     const std::optional<Hash>& after) {
  // No fees are offered, which would have the node ask for funds that the funds check counts.
  const eth::CallMsg call = {
      .From = from,
      .To = tx.To,
      .Gas = most,
      .Value = tx.Value > 0 ? std::optional<BigInt>(tx.Value) : std::nullopt,
      .Data = tx.Data,
  };
  const Result<uint64_t> estimate = after
                                        ? node.EstimateGasAtHash(ForRequest(context), call, *after)
                                        : node.EstimateGas(ForRequest(context), call);
  if (estimate) {
    if (*estimate > most) {
      return TooMuchGas(from, tx, *estimate, *estimate, most, bundle);
    }
    return OnL1{.GasUsed = *estimate,
                .GasLimit = *estimate > tx.GasLimit ? std::optional(PadL1GasLimit(*estimate, most))
                                                    : std::nullopt};
  }
  if (!IsRefusal(estimate.error())) {
    return Errorf("failed to try {} on L1: {}", Named(from, tx, bundle), estimate.error());
  }
  if (!cvcm::IsExecutionRevert(estimate.error())) {
    if (std::optional<Error> oversized = OversizedInit(from, std::span(&tx, 1), bundle)) {
      return *oversized;
    }
    if (IsWantOfGas(estimate.error())) {
      return Errorf("L1 can't run {} with the {} gas that the node takes for one: {}",
                    Named(from, tx, bundle), most, estimate.error());
    }
    return Errorf("the node refuses to estimate {}: {}", Named(from, tx, bundle), estimate.error());
  }
  Bytes data = cvcm::RevertDataOf(estimate.error());
  if (data.empty() && ThroughDeployer(tx)) {
    // The deterministic deployer drops the constructor's reason; the init code run as a creation
    // of its own, by the deployer, tells it.
    const ByteView init = ByteView(tx.Data).subspan(kSaltSize);
    const eth::CallMsg creation = {.From = script::DeterministicDeployerAddress,
                                   .Data = Bytes(init.begin(), init.end())};
    const Result<Bytes> tried =
        after ? node.CallContractAtHash(ForRequest(context), creation, *after)
              : node.CallContract(ForRequest(context), creation, eth::kLatest);
    if (!tried) {
      data = cvcm::RevertDataOf(tried.error());
    } else {
      // The constructor goes through alone: what it needs, with the 64th that the deployer keeps
      // back, may be more than the node takes.
      const Result<uint64_t> alone =
          after ? node.EstimateGasAtHash(ForRequest(context), creation, *after)
                : node.EstimateGas(ForRequest(context), creation);
      if (alone && GasLimitForUse(*alone) > most) {
        return TooMuchGas(from, tx, *alone, GasLimitForUse(*alone), most, bundle);
      }
    }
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
  // The plan runs as it is to be sent, its creations as creations. Only a node whose simulation
  // refuses to build a transaction without a recipient, as some answer "missing keys: [to]" where
  // they simulate calls, is asked again with each creation made by a call to code at the sender's
  // address (`kCreator`): that form is a stand-in, whose gas is a little above the creation's and
  // whose state differs at the sender's code, so it is not the first choice. A refusal that
  // names the same as the first isn't the creations' doing, and fails the plan; one that names
  // another, of a node that builds neither form, counts as a node without a simulation.
  Form form = Form::kCreation;
  std::vector<eth::SimulatedBlockCalls> blocks = BlocksOf(from, txs, gas, terms, form);
  Result<std::vector<eth::SimulatedBlock>> ran = node.SimulateV1(ForRequest(context), blocks);
  bool refuses_every_form = false;
  if (!ran && RefusesRequest(ran.error()) && HoldsCreation(txs)) {
    std::vector<eth::SimulatedBlockCalls> as_calls = BlocksOf(from, txs, gas, terms, Form::kCall);
    Result<std::vector<eth::SimulatedBlock>> ran_as_calls =
        node.SimulateV1(ForRequest(context), as_calls);
    const auto* first = ran.error().As<rpc::JSONError>();
    const auto* second = ran_as_calls ? nullptr : ran_as_calls.error().As<rpc::JSONError>();
    if (ran_as_calls || second == nullptr || second->Message != first->Message) {
      refuses_every_form = !ran_as_calls && RefusesRequest(ran_as_calls.error());
      form = Form::kCall;
      blocks = std::move(as_calls);
      ran = std::move(ran_as_calls);
    }
  }
  if (!ran && (refuses_every_form || rpc::IsMethodUnsupported(ran.error()))) {
    // A node without a simulation still estimates the first, whose state is on L1; the
    // broadcaster tries each of the others so before it signs it. Any other failure of the
    // simulation fails the plan, below.
    plan.Check = L1Check::kFirst;
    plan.Txs.front() =
        CV_TRY(TryOnL1(context, node, from, txs.front(), terms.Ceiling.Most(), bundle));
    return plan;
  }

  // A transaction that runs out of gas but fits the node with more is run again with that, and
  // so are those after it, which ran without its effects.
  for (size_t rounds = 0; rounds <= blocks.size(); ++rounds) {
    if (!ran) {
      if (std::optional<Error> oversized = OversizedInit(from, txs, bundle)) {
        return *oversized;
      }
      return Errorf("failed to run the plan on L1: {}", ran.error());
    }
    if (ran->size() != blocks.size()) {
      return Errorf("the node's simulation of the plan gave {} blocks for {} transactions",
                    ran->size(), blocks.size());
    }
    std::optional<size_t> raised;
    for (size_t i = 0; i < blocks.size() && !raised; ++i) {
      if (ran->at(i).Calls.size() != 1) {
        return Errorf("the node's simulation of the plan gave {} results for one transaction",
                      ran->at(i).Calls.size());
      }
      const eth::SimulatedCall& call = ran->at(i).Calls.front();
      CV_TRY(WellFormed(call), "failed to run {} on L1", Named(from, txs[i], bundle));
      if (call.Status == 1) {
        plan.Txs[i].GasUsed = call.GasUsed;
        // A creation ran with the creator's gas, and used a little more than it will.
        if (!txs[i].To && form == Form::kCall && call.GasUsed > gas[i]) {
          if (call.GasUsed > terms.Ceiling.Most()) {
            return TooMuchGas(from, txs[i], call.GasUsed, call.GasUsed, terms.Ceiling.Most(),
                              bundle);
          }
          gas[i] = PadL1GasLimit(call.GasUsed, terms.Ceiling.Most());
          plan.Txs[i].GasLimit = gas[i];
        }
        continue;
      }
      gas[i] =
          CV_TRY(Diagnose(context, node, from, txs, blocks, i, gas[i], terms, form, call, bundle));
      plan.Txs[i].GasLimit = gas[i];
      raised = i;
    }
    if (!raised) {
      return plan;
    }
    blocks = BlocksOf(from, txs, gas, terms, form);
    ran = node.SimulateV1(ForRequest(context), blocks);
  }
  return Errorf("the node's simulation of the plan kept failing with more gas");
}

}  // namespace cv::deployer
