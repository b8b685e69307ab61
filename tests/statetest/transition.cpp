/*
 * Carries a message through the steps of an Ethereum transaction around the EVM call itself.
 * Validate rejects it before any state is changed and works out the gas left after the intrinsic
 * cost. ApplyMessage then buys the full gas limit, prepares the access lists, lets Execute run the
 * call or creation, and settles refund and fees from the gas that comes back.
 */
#include "statetest/transition.h"

#include "chain/params.h"
#include "evm/intrinsic_gas.h"
#include "evm/limits.h"
#include "evm/precompiles/sets.h"

namespace cv::statetest {
namespace {

constexpr uint8_t kBlobHashVersion = 1;

/// The first of the faults that is present.
Status FirstFault(std::initializer_list<std::pair<bool, std::string_view>> faults) {
  // The caller has evaluated every condition by now, so order merely decides which text is
  // reported. No condition may rely on an earlier one having been false.
  for (const auto& [present, text] : faults) {
    if (present) {
      return Error(std::string(text));
    }
  }
  return {};
}

// Zero without blob hashes, so the cost formulas need no separate case for other transactions.
uint64_t BlobGas(const Message& message) {
  return message.BlobHashes ? message.BlobHashes->size() * chain::BlobTxBlobGasPerBlob : 0;
}

// Requires BlobHashes to be set, as it is dereferenced at once.
Status CheckBlobs(const evm::EVM& evm, const Message& message) {
  const std::vector<Hash>& hashes = *message.BlobHashes;
  const auto has_other_version = [](const Hash& hash) { return hash[0] != kBlobHashVersion; };
  return FirstFault({
      {!evm.Rules().IsCancun, "blobs before Cancun"},
      {!message.To, "creation with blobs"},
      {hashes.empty(), "no blobs"},
      {BlobGas(message) > chain::MaxBlobGasPerBlock, "too many blobs"},
      {std::ranges::any_of(hashes, has_other_version), "wrong blob hash version"},
      {message.BlobFeeCap < evm.Context.BlobBaseFee, "blob fee cap below the blob base fee"},
  });
}

/// Gives the gas that is left for execution.
Result<uint64_t> Validate(const evm::EVM& evm, const Message& message) {
  const chain::Rules& rules = evm.Rules();
  evm::StateDB& state = evm.StateDB();
  const uint64_t intrinsic_gas = CV_TRY(evm::IntrinsicGas(
      message.Data, message.AccessList.value_or(std::span<const chain::AccessTuple>()),
      {.IsContractCreation = !message.To,
       .IsHomestead = rules.IsHomestead,
       .IsEIP2028 = rules.IsIstanbul,
       .IsEIP3860 = rules.IsShanghai}));
  // The sender must be able to pay at the caps, even if the price charged later is lower. With a
  // cap of 10, a limit of 21000, a value of 5 and no blobs that is 210005. BigInt keeps the
  // products from wrapping.
  const BigInt most_cost =
      message.GasFeeCap * message.GasLimit + message.BlobFeeCap * BlobGas(message) + message.Value;

  // Two of these guard later arithmetic: the intrinsic gas check keeps the subtraction at the end
  // from wrapping, and the maximum nonce check does so for the increment in Execute.
  CV_TRY(FirstFault({
      {message.AccessList && !rules.IsBerlin, "access list before Berlin"},
      {message.DynamicFee && !rules.IsLondon, "dynamic fee before London"},
      {message.Nonce != state.GetNonce(message.From), "wrong nonce"},
      {message.Nonce == UINT64_MAX, "nonce has its maximum value"},
      {state.GetCodeSize(message.From) != 0, "sender has code"},
      {message.GasLimit > evm.Context.GasLimit, "gas limit above the block's"},
      {message.GasLimit < intrinsic_gas, "gas limit below the intrinsic gas"},
      {message.GasFeeCap < message.GasTipCap, "tip cap above the fee cap"},
      {message.GasFeeCap < evm.Context.BaseFee, "fee cap below the base fee"},
      {BigInt(state.GetBalance(message.From)) < most_cost, "insufficient funds"},
      {rules.IsShanghai && !message.To && message.Data.size() > evm::kMaxInitCodeSize,
       "init code too large"},
  }));
  if (message.BlobHashes) {
    CV_TRY(CheckBlobs(evm, message));
  }
  return message.GasLimit - intrinsic_gas;
}

/// Gives the gas that is left.
uint64_t Execute(evm::EVM& evm, const Message& message, uint64_t gas) {
  // Validate has held the value to the sender's balance, so it fits.
  const U256 value = message.Value.WrapToU256();
  if (!message.To) {
    return evm.Create(message.From, message.Data, gas, value).GasLeft;
  }
  // Raised outside the call, so the nonce stays raised if the call reverts. A creation leaves this
  // to Create.
  evm.StateDB().SetNonce(message.From, message.Nonce + 1);
  return evm.Call(message.From, *message.To, message.Data, gas, value).GasLeft;
}

}  // namespace

Status ApplyMessage(evm::EVM& evm, const Message& message, int repeat) {
  const uint64_t gas = CV_TRY(Validate(evm, message));
  const chain::Rules& rules = evm.Rules();
  const evm::BlockContext& block = evm.Context;
  evm::StateDB& state = evm.StateDB();

  // With a cap of 10 and a tip of 2, a base fee of 7 gives 9, while a base fee of 9 gives the cap,
  // 10. Without a dynamic fee both caps equal the gas price, which is then the result.
  const BigInt price = std::min(message.GasFeeCap, message.GasTipCap + block.BaseFee);
  // Blob gas is charged at the block's fee, not at the cap, and no part of it is returned below.
  const BigInt cost = price * message.GasLimit + block.BlobBaseFee * BlobGas(message);
  state.SubBalance(message.From, cost.WrapToU256(), evm::BalanceDecreaseGasBuy);

  evm.TxContext = {.Origin = message.From,
                   .GasPrice = price,
                   .BlobHashes = message.BlobHashes.value_or(std::vector<Hash>()),
                   .BlobFeeCap = message.BlobFeeCap};
  CV_TRY(state.Prepare(rules, message.From, block.Coinbase, message.To,
                       evm::ActivePrecompiles(rules),
                       message.AccessList.value_or(std::span<const chain::AccessTuple>())));

  for (int run = 1; run < repeat; ++run) {
    // Taken after the gas purchase and Prepare, so every run starts from the same state, with the
    // nonce not yet raised.
    const evm::Revision start = state.Snapshot();
    Execute(evm, message, gas);
    CV_TRY(state.RevertToSnapshot(start));
  }
  uint64_t used = message.GasLimit - Execute(evm, message, gas);
  // The refund is capped at a fifth of the gas used, or half before London. If 60000 was used and
  // the refund is 15000, London grants 12000 and leaves 48000; earlier forks grant it whole and
  // leave 45000.
  used -= std::min(state.GetRefund(), used / (rules.IsLondon ? 5 : 2));

  state.AddBalance(message.From, (price * (message.GasLimit - used)).WrapToU256(),
                   evm::BalanceIncreaseGasReturn);
  // The coinbase gets the price above the base fee, and nobody is credited with the rest. At a
  // price of 9, a base fee of 7 and 48000 gas it earns 96000. Validate made sure that the fee cap
  // covers the base fee.
  state.AddBalance(block.Coinbase, ((price - block.BaseFee) * used).WrapToU256(),
                   evm::BalanceIncreaseRewardTransactionFee);
  return {};
}

}  // namespace cv::statetest
