/*
 * Turns one case of a state test into a block context and a message, applies the message, and
 * compares the outcome with what the case expects. LoadPreState has to succeed first, because it
 * commits the starting accounts and keeps their root. Each call of Check then opens its own
 * StateDB at that root and never commits it, so cases do not see one another's changes.
 */
#include "statetest/check.h"

#include "base/keccak.h"
#include "chain/blob_gas.h"
#include "codec/rlp/encode.h"
#include "state/state_db.h"
#include "statetest/forks.h"
#include "statetest/transition.h"

namespace cv::statetest {
namespace {

Result<evm::BlockContext> BlockOf(const Env& env, const Fork& fork) {
  const chain::Rules rules = fork.Config.Rules(env.Number, fork.Merged, env.Timestamp);
  // Computed for every fork, so an excess that CalcBlobFee cannot handle fails the case even where
  // the fee would then be set to 0.
  const BigInt blob_fee = CV_TRY(chain::CalcBlobFee(env.ExcessBlobGas));
  return evm::BlockContext{
      .GetHash = [](uint64_t number) { return Keccak256(AsBytes(std::to_string(number))); },
      .Coinbase = env.Coinbase,
      .GasLimit = env.GasLimit,
      .BlockNumber = env.Number,
      .Time = env.Timestamp,
      .Difficulty = env.Difficulty,
      .BaseFee = rules.IsLondon ? env.BaseFee : 0,
      .BlobBaseFee = rules.IsCancun ? blob_fee : 0,
      .Random = fork.Merged ? std::optional(BigToHash(env.Random)) : std::nullopt,
  };
}

// The message borrows its data and access list from `tx`, which must outlive it. All three indexes
// are checked before any list is read.
Result<Message> MessageOf(const Transactions& tx, const Indexes& pick) {
  if (pick.Data >= tx.Data.size() || pick.Gas >= tx.GasLimit.size() ||
      pick.Value >= tx.Value.size()) {
    return Error("index out of range");
  }

  Message message{
      .From = tx.Sender,
      .Nonce = tx.Nonce,
      .GasLimit = tx.GasLimit[pick.Gas],
      .Value = tx.Value[pick.Value],
      .Data = tx.Data[pick.Data],
      .DynamicFee = tx.MaxFeePerGas.has_value(),
      .GasFeeCap = tx.MaxFeePerGas.value_or(tx.GasPrice),
      .GasTipCap = tx.MaxFeePerGas ? tx.MaxPriorityFeePerGas : tx.GasPrice,
      .BlobHashes = tx.BlobHashes,
      .BlobFeeCap = tx.MaxFeePerBlobGas,
  };
  if (!tx.To.empty()) {
    message.To = HexToAddress(tx.To);
  }
  // A list that is too short or an entry that is null leaves AccessList unset. That differs from
  // an empty list, which counts as present and is rejected before Berlin.
  if (pick.Data < tx.AccessLists.size() && tx.AccessLists[pick.Data]) {
    message.AccessList = *tx.AccessLists[pick.Data];
  }
  return message;
}

}  // namespace

// Keeps a reference to `test`, which must outlive the checker.
Checker::Checker(const Test& test) : test_(test), tries_(storage::NewMemoryDatabase()) {}

Status Checker::LoadPreState() {
  state::StateDB state = CV_TRY(state::StateDB::New(chain::EmptyRootHash, database_));
  for (const auto& [address, account] : test_.Pre) {
    state.SetBalance(address, account.Balance.value_or(0).WrapToU256(),
                     evm::BalanceIncreaseGenesisBalance);
    state.SetNonce(address, account.Nonce);
    state.SetCode(address, account.Code);
    for (const auto& [key, value] : account.Storage) {
      state.SetState(address, key, value);
    }
  }
  // `false` keeps empty accounts that the test lists, so they are part of the starting root.
  pre_root_ = CV_TRY(state.Commit(0, false));
  return {};
}

Status Checker::Check(std::string_view fork_name, const Case& expected, int repeat) {
  const Fork fork = CV_TRY(ForkNamed(fork_name));
  const Message message = CV_TRY(MessageOf(test_.Transaction, expected.Pick));
  state::StateDB state = CV_TRY(state::StateDB::New(pre_root_, database_));
  evm::EVM evm(CV_TRY(BlockOf(test_.Block, fork)), {}, state, fork.Config);

  const Status applied = ApplyMessage(evm, message, repeat);
  // Only the presence of an expected exception counts; its text is not compared. A rejection that
  // was expected goes on to the root and log checks below.
  if (!applied && expected.Exception.empty()) {
    return applied.error().Wrap("rejected");
  }
  if (applied && !expected.Exception.empty()) {
    return Errorf("accepted, want {}", expected.Exception);
  }

  // The expected roots are those after a block reward of zero.
  state.AddBalance(test_.Block.Coinbase, 0, evm::BalanceChangeTouchAccount);
  const Hash root = state.IntermediateRoot(evm.Rules().IsEIP158);
  // Asked before the roots are compared, so that a failed read is reported as itself and not as a
  // wrong root.
  CV_TRY(state.Error());
  if (root != expected.Root) {
    return Errorf("state root {}, want {}", root, expected.Root);
  }

  // The hash covers the RLP list of logs; without logs that is the single byte 0xc0.
  const Hash logs_hash = Keccak256(CV_TRY(rlp::EncodeToBytes(state.Logs())));
  if (logs_hash != expected.LogsHash) {
    return Errorf("logs hash {}, want {}", logs_hash, expected.LogsHash);
  }
  return {};
}

}  // namespace cv::statetest
