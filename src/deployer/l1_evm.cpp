#include "deployer/l1_evm.h"

#include "base/keccak.h"
#include "codec/abi/revert.h"
#include "crypto/contract_address.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/cvcm/manager_trial.h"
#include "deployer/l1_reader.h"
#include "net/rpc/errors.h"
#include "script/addresses.h"

namespace cv::deployer {
namespace {

/// What a call through the deterministic deployer carries before its init code: the salt.
constexpr size_t kSaltSize = 32;

/// The gas with which a transaction that failed is run again, to tell a revert from a want of gas:
/// more than any block holds.
constexpr uint64_t kAmpleGas = uint64_t{1} << 27;

bool ThroughDeployer(const PlannedTx& tx) {
  return tx.To == script::DeterministicDeployerAddress && tx.Data.size() >= kSaltSize;
}

/// The init code that `tx` runs, if it creates a contract.
std::optional<ByteView> InitCodeOf(const PlannedTx& tx) {
  if (!tx.To) {
    return ByteView(tx.Data);
  }
  if (ThroughDeployer(tx)) {
    return ByteView(tx.Data).subspan(kSaltSize);
  }
  return std::nullopt;
}

/// Where the contract that `tx` creates goes, if it creates one.
std::optional<Address> CreatedBy(const Address& from, const PlannedTx& tx) {
  if (!tx.To) {
    return crypto::CreateAddress(from, tx.Nonce);
  }
  if (ThroughDeployer(tx)) {
    FixedBytes<32> salt;
    std::ranges::copy(ByteView(tx.Data).first(kSaltSize), salt.begin());
    return crypto::CreateAddress2(script::DeterministicDeployerAddress, salt,
                                  Keccak256(ByteView(tx.Data).subspan(kSaltSize)));
  }
  return std::nullopt;
}

eth::CallMsg CallOf(const Address& from, const PlannedTx& tx, const BigInt& tip, uint64_t gas) {
  return {
      .From = from,
      .To = tx.To,
      .Gas = gas,
      .GasFeeCap = tx.FeeCap,
      .GasTipCap = std::min(tip, tx.FeeCap),
      .Value = tx.Value > 0 ? std::optional<BigInt>(tx.Value) : std::nullopt,
      .Data = tx.Data,
  };
}

std::string Named(const Address& from, const PlannedTx& tx) {
  return fmt::format("the transaction of stage {} at nonce {} ({})", tx.Stage, tx.Nonce,
                     TxTarget(from, tx));
}

/// The refusal of a transaction that needs more gas than the node takes.
Error TooMuchGas(const Address& from, const PlannedTx& tx, uint64_t used, uint64_t need,
                 uint64_t most) {
  return Errorf(
      "{} needs {} gas on L1 (it uses {} there{}), but the node takes at most {} for one, so "
      "the deployment no longer fits L1",
      Named(from, tx), need, used,
      ThroughDeployer(tx) ? ", and the deterministic deployer passes on 63/64 of what is left"
                          : "",
      most);
}

Error Reverts(const Address& from, const PlannedTx& tx, std::string_view reason) {
  return Errorf("{} would revert on L1: {}", Named(from, tx), reason);
}

/// Whether the node answered that it has no simulation, or none of such a transaction, as opposed
/// to a failure to get an answer.
bool IsRefusal(const Error& error) { return error.As<rpc::JSONError>() != nullptr; }

/// The data of a revert that the node reports in an error.
Bytes RevertDataOf(const Error& error) {
  const auto* refusal = error.As<rpc::JSONError>();
  if (refusal == nullptr || !refusal->Data || !refusal->Data->IsString()) {
    return {};
  }
  return hex::Decode(refusal->Data->Text()).value_or(Bytes());
}

/// Why the transaction at `index`, which failed with `limit`, failed: run again with ample gas,
/// and, where it creates a contract, its init code run as the code of its address, which tells
/// the constructor's reason that the deterministic deployer drops. Gives the limit that it needs
/// where it fits `most`.
Result<uint64_t> Diagnose(const Context& context, eth::Client& node, const Address& from,
                          std::span<const PlannedTx> txs, std::vector<eth::SimulatedBlockCalls> blocks,
                          size_t index, const BigInt& tip, uint64_t most,
                          const eth::SimulatedCall& failed) {
  const PlannedTx& tx = txs[index];
  const uint64_t limit = blocks[index].Calls.front().Gas;
  blocks.resize(index);
  blocks.push_back({.Calls = {CallOf(from, tx, tip, kAmpleGas)}, .GasLimit = kAmpleGas});
  const std::optional<ByteView> init = InitCodeOf(tx);
  if (init) {
    eth::CallMsg constructor = {
        .From = tx.To ? script::DeterministicDeployerAddress : from,
        .To = *CreatedBy(from, tx),
        .Gas = kAmpleGas,
        .Value = tx.Value > 0 && !tx.To ? std::optional<BigInt>(tx.Value) : std::nullopt,
    };
    blocks.push_back({.Calls = {std::move(constructor)},
                      .GasLimit = kAmpleGas,
                      .Code = std::pair(*CreatedBy(from, tx), Bytes(init->begin(), init->end()))});
  }
  const Result<std::vector<eth::SimulatedBlock>> ran =
      node.SimulateV1(ForRequest(context), blocks);
  if (!ran || ran->size() != blocks.size() || ran->at(index).Calls.size() != 1) {
    return Reverts(from, tx, RevertReason(failed.ReturnData));
  }
  const eth::SimulatedCall& again = ran->at(index).Calls.front();
  if (again.Status == 1) {
    const uint64_t need = GasLimitForUse(again.GasUsed);
    if (need <= limit) {
      // It had that much already, and failed all the same.
      return Reverts(from, tx, RevertReason(failed.ReturnData));
    }
    if (need > most) {
      return TooMuchGas(from, tx, again.GasUsed, need, most);
    }
    return need;
  }
  Bytes data = again.ReturnData;
  if (data.empty() && init && ran->back().Calls.size() == 1) {
    data = ran->back().Calls.front().ReturnData;
  }
  return Reverts(from, tx, RevertReason(data));
}

/// Runs the first transaction of the plan, whose state is on L1 already, as an estimate.
Result<OnL1> EstimateFirst(const Context& context, eth::Client& node, const Address& from,
                           const PlannedTx& tx, const BigInt& tip, uint64_t most) {
  const Result<uint64_t> estimate =
      node.EstimateGas(ForRequest(context), CallOf(from, tx, tip, most));
  if (estimate) {
    if (*estimate > most) {
      return TooMuchGas(from, tx, *estimate, *estimate, most);
    }
    return OnL1{.GasUsed = *estimate,
                .GasLimit = *estimate > tx.GasLimit ? std::optional(*estimate) : std::nullopt};
  }
  if (!IsRefusal(estimate.error())) {
    return Errorf("failed to try {} on L1: {}", Named(from, tx), estimate.error());
  }
  if (!cvcm::IsExecutionRevert(estimate.error())) {
    return Errorf("L1 can't run {} with the {} gas that the node takes for one: {}",
                  Named(from, tx), most, estimate.error());
  }
  Bytes data = RevertDataOf(estimate.error());
  if (const std::optional<ByteView> init = InitCodeOf(tx); data.empty() && init && tx.To) {
    // The deterministic deployer drops the constructor's reason; the init code run as a creation
    // of its own tells it.
    const Result<Bytes> tried = node.CallContract(
        ForRequest(context),
        {.From = script::DeterministicDeployerAddress, .Data = Bytes(init->begin(), init->end())},
        eth::kLatest);
    if (!tried) {
      data = RevertDataOf(tried.error());
    }
  }
  return Reverts(from, tx, RevertReason(data));
}

}  // namespace

std::string RevertReason(ByteView data) {
  if (data.empty()) {
    return "revert without a reason";
  }
  if (const Result<std::string> reason = abi::UnpackRevert(data)) {
    return fmt::format("revert: {}", *reason);
  }
  return fmt::format("revert with data 0x{}", Bytes2Hex(data));
}

std::string TxTarget(const Address& from, const PlannedTx& tx) {
  if (!tx.To) {
    return fmt::format("creates {}", CreatedBy(from, tx)->Hex());
  }
  if (ThroughDeployer(tx)) {
    return fmt::format("creates {} through the deterministic deployer", CreatedBy(from, tx)->Hex());
  }
  return fmt::format("calls {}", tx.To->Hex());
}

Result<PlanOnL1> RunPlanOnL1(const Context& context, eth::Client& node, const Address& from,
                             std::span<const PlannedTx> txs, const BigInt& tip, uint64_t most) {
  PlanOnL1 plan = {.Txs = std::vector<OnL1>(txs.size())};
  if (txs.empty()) {
    return plan;
  }
  std::vector<eth::SimulatedBlockCalls> blocks;
  blocks.reserve(txs.size());
  for (const PlannedTx& tx : txs) {
    blocks.push_back({.Calls = {CallOf(from, tx, tip, tx.GasLimit)}});
  }

  Result<std::vector<eth::SimulatedBlock>> ran = node.SimulateV1(ForRequest(context), blocks);
  if (!ran && IsRefusal(ran.error())) {
    // A node that simulates no creation without a target still simulates what comes before the
    // first: its state is all on L1 or in the simulation. One that simulates nothing, or whose
    // plan begins with such a creation, still estimates the first, whose state is on L1.
    plan.Check = L1Check::kPartly;
    const auto creation = std::ranges::find_if(txs, [](const PlannedTx& tx) { return !tx.To; });
    const auto covered = static_cast<size_t>(creation - txs.begin());
    if (covered > 0 && covered < txs.size()) {
      blocks.resize(covered);
      ran = node.SimulateV1(ForRequest(context), blocks);
    }
    if (blocks.size() == txs.size() || (!ran && IsRefusal(ran.error()))) {
      plan.Txs.front() = CV_TRY(EstimateFirst(context, node, from, txs.front(), tip, most));
      return plan;
    }
  }

  // A transaction that runs out of gas but fits the node with more is run again with that, and
  // so are those after it, which ran without its effects.
  for (size_t rounds = 0; rounds <= blocks.size(); ++rounds) {
    if (!ran) {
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
      if (call.Status == 1) {
        plan.Txs[i].GasUsed = call.GasUsed;
        continue;
      }
      const uint64_t need = CV_TRY(Diagnose(context, node, from, txs, blocks, i, tip, most, call));
      plan.Txs[i].GasLimit = need;
      blocks[i].Calls.front().Gas = need;
      raised = i;
    }
    if (!raised) {
      return plan;
    }
    ran = node.SimulateV1(ForRequest(context), blocks);
  }
  return Errorf("the node's simulation of the plan kept failing with more gas");
}

}  // namespace cv::deployer
