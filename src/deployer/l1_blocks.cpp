#include "deployer/l1_blocks.h"

namespace cv::deployer {
namespace {

/// Who sends a contract creation at the first nonce in a simulation that takes it only as a call:
/// it calls the code of `kCreatorCode`, put at the deployer's address, which creates the contract
/// from the call's data with the deployer's nonce, as the transaction would.
constexpr Address kCreator = HexToAddress("0x000000000000000000000000000000000000c7ea");

/// calldatacopy(0, 0, calldatasize); if iszero(create(callvalue, 0, calldatasize)) then revert
/// with what the init code reverted with.
constexpr std::string_view kCreatorCode = "36600060003736600034f015601057005b3d600060003e3d6000fd";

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

/// Makes `call`, the creation of `tx`, one that a node which simulates only calls takes: a call to
/// the creator's code at the sender's address, put there before `block`. The sender makes it
/// itself, so that the constructor sees it as the origin, from a nonce one back, since the call
/// takes one before its creation does. Below the first nonce there is none: there `kCreator`
/// makes the call, and is the origin.
void StandIn(const Address& from, const PlannedTx& tx, eth::CallMsg& call,
             eth::SimulatedBlockCalls& block) {
  call.Gas = CreatorGas(call.Gas, tx.Data.size());
  call.To = from;
  block.Overrides.push_back({.Account = from,
                             .Code = Hex2Bytes(kCreatorCode),
                             .Nonce = tx.Nonce > 0 ? tx.Nonce - 1 : tx.Nonce});
  if (tx.Nonce == 0) {
    call.From = kCreator;
  }
}

/// Gives the blocks' gas limits where their calls need more than a block holds, and the sender,
/// and `kCreator` where it stands in, what the node's check of the calls' fees needs.
void Fund(const Address& from, const L1Terms& terms, Simulation& simulation) {
  BigInt need;
  for (eth::SimulatedBlockCalls& block : simulation.Blocks) {
    uint64_t gas = 0;
    for (const eth::CallMsg& call : block.Calls) {
      gas += call.Gas;
      need +=
          BigInt(call.Gas) * call.GasFeeCap.value_or(BigInt(0)) + call.Value.value_or(BigInt(0));
    }
    if (gas > terms.Ceiling.Block) {
      block.GasLimit = gas;
    }
  }
  const BigInt funds = std::max(terms.Balance, need);
  simulation.Blocks.front().Overrides.push_back({.Account = from, .Balance = funds});
  for (eth::SimulatedBlockCalls& block : simulation.Blocks) {
    if (std::ranges::any_of(block.Calls, [](const auto& call) { return call.From == kCreator; })) {
      block.Overrides.push_back({.Account = kCreator, .Balance = funds});
    }
  }
}

}  // namespace

eth::CallMsg CallOf(const Address& from, const PlannedTx& tx, uint64_t gas) {
  const bool priced = tx.Offer.Fee > 0;
  return {
      .From = from,
      .To = tx.To,
      .Gas = gas,
      .GasFeeCap = priced ? std::optional(tx.Offer.Fee) : std::nullopt,
      .GasTipCap = priced ? std::optional(std::min(tx.Offer.Tip, tx.Offer.Fee)) : std::nullopt,
      .Value = tx.Value > 0 ? std::optional<BigInt>(tx.Value) : std::nullopt,
      .Data = tx.Data,
  };
}

Simulation LayOut(const Address& from, std::span<const PlannedTx> txs,
                  std::span<const uint64_t> gas, const L1Terms& terms, Form form,
                  std::optional<std::pair<size_t, uint64_t>> raised) {
  Simulation simulation;
  uint64_t filled = 0;
  for (size_t i = 0; i < txs.size(); ++i) {
    const PlannedTx& tx = txs[i];
    const bool same_stage = i > 0 && txs[i - 1].Stage == tx.Stage;
    const bool fits = filled + gas[i] <= terms.Ceiling.Block;
    const bool after_stand_in = i > 0 && StandsIn(txs[i - 1], form);
    if (simulation.Blocks.empty()) {
      simulation.Blocks.push_back(
          {.Number = terms.Number, .Time = terms.Time, .BaseFee = terms.BaseFee});
    } else if (!same_stage || !fits || StandsIn(tx, form) || after_stand_in) {
      const eth::SimulatedBlockCalls& last = simulation.Blocks.back();
      // A block that only the stand-in form splits off comes no later than L1's, but for the
      // second that a node asks between two blocks.
      const uint64_t pause = same_stage && fits ? 1 : kSlotSeconds;
      simulation.Blocks.push_back({.Number = *last.Number + 1, .Time = *last.Time + pause});
      if (after_stand_in) {
        simulation.Blocks.back().Overrides.push_back({.Account = from, .Code = Bytes()});
      }
      filled = 0;
    }
    eth::SimulatedBlockCalls& block = simulation.Blocks.back();
    eth::CallMsg call = CallOf(from, tx, raised && raised->first == i ? raised->second : gas[i]);
    if (StandsIn(tx, form)) {
      StandIn(from, tx, call, block);
    }
    filled += gas[i];
    simulation.Of.push_back({.Block = simulation.Blocks.size() - 1, .Call = block.Calls.size()});
    block.Calls.push_back(std::move(call));
  }
  if (!simulation.Blocks.empty()) {
    Fund(from, terms, simulation);
  }
  return simulation;
}

void SendAsStandIn(Simulation& simulation, size_t index) {
  eth::SimulatedBlockCalls& block = simulation.Blocks[simulation.Of[index].Block];
  eth::CallMsg& call = block.Calls[simulation.Of[index].Call];
  call.From = kCreator;
  const BigInt need =
      BigInt(call.Gas) * call.GasFeeCap.value_or(BigInt(0)) + call.Value.value_or(BigInt(0));
  block.Overrides.push_back({.Account = kCreator, .Balance = need});
}

Result<std::vector<eth::SimulatedCall>> Run(const Context& context, eth::Client& node,
                                            const Simulation& simulation) {
  std::vector<eth::SimulatedBlock> ran =
      CV_TRY(node.SimulateV1(ForRequest(context), simulation.Blocks));
  if (ran.size() != simulation.Blocks.size()) {
    return Errorf("the node's simulation of the plan gave {} blocks for {}", ran.size(),
                  simulation.Blocks.size());
  }
  std::vector<eth::SimulatedCall> calls;
  for (size_t i = 0; i < ran.size(); ++i) {
    if (ran[i].Calls.size() != simulation.Blocks[i].Calls.size()) {
      return Errorf("the node's simulation of the plan gave {} results for {} transactions",
                    ran[i].Calls.size(), simulation.Blocks[i].Calls.size());
    }
    std::ranges::move(ran[i].Calls, std::back_inserter(calls));
  }
  return calls;
}

}  // namespace cv::deployer
