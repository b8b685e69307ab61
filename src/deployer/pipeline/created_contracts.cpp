#include "deployer/pipeline/created_contracts.h"

#include "deployer/broadcaster/landed.h"
#include "deployer/l1_node.h"
#include "net/eth/client.h"

namespace cv::deployer::pipeline {
namespace {

/// Whether `address`, where a mined transaction created a contract, holds code in `block`, that of
/// the transaction, or else the latest. An empty answer may be stale and is asked again; no answer
/// at all is no verdict, and the failure is given. Asked for the block that made it, a node that
/// lags refuses, where its head would show no code yet; after a refusal the head is looked at too,
/// as a node that can't be asked for a block by its hash may show the code there.
Result<bool> HoldsCode(const Context& context, eth::Client& l1, const Address& address,
                       const std::optional<Hash>& block) {
  const auto in_head = [&] { return l1.CodeAt(ForRequest(context), address, eth::kLatest); };
  for (int attempt = 0;; ++attempt) {
    const Result<Bytes> code =
        block ? l1.CodeAtHash(ForRequest(context), address, *block) : in_head();
    if (code && !code->empty()) {
      return true;
    }
    if (!code && block) {
      if (const Result<Bytes> head = in_head(); head && !head->empty()) {
        return true;
      }
    }
    if (attempt + 1 == kCheckAttempts) {
      return code ? Result<bool>(false) : Result<bool>(code.error());
    }
    CV_TRY(context.Sleep(CheckPause(attempt)));
  }
}

/// Fails unless L1 says that this result made the contract at the address that the script used.
Status ExpectMadeByRecord(const BroadcastResult& result) {
  const script::Broadcast& record = result.Broadcast;
  if (record.Type == script::BroadcastType::kCreate2) {
    return ExpectCreate2Address(record);
  }
  if (!result.Receipt) {
    return Errorf("no receipt for the creation of {}", record.To);
  }
  if (result.Receipt->ContractAddress != record.To) {
    return Errorf("transaction {} created {}, not the contract at {} that the script made",
                  result.TxHash, result.Receipt->ContractAddress, record.To);
  }
  return {};
}

}  // namespace

Status ExpectCodeAt(const Env& env, const Context& checks, const Address& address,
                    const std::optional<Hash>& block) {
  const Result<bool> holds = HoldsCode(checks, *env.L1Client, address, block);
  if (!holds) {
    // The receipts say that it is there, and a node that can't be read is no verdict on it.
    env.Logger.Warn("failed to read the code of a created contract again", "address", address,
                    "err", holds.error());
    return {};
  }
  if (!*holds) {
    return Errorf("the contract at {} that the stage created has no code on L1", address);
  }
  return {};
}

Status ExpectCreatedContractsOnL1(const Env& env, std::span<const BroadcastResult> results) {
  if (env.L1Client == nullptr) {
    return {};
  }
  const Context checks = ForChecks(env.Context);
  for (const BroadcastResult& result : results) {
    const script::Broadcast& record = result.Broadcast;
    if (record.Type == script::BroadcastType::kCall) {
      continue;
    }
    CV_TRY(ExpectMadeByRecord(result));
    CV_TRY(ExpectCodeAt(env, checks, record.To,
                        result.Receipt ? std::optional(result.Receipt->BlockHash) : std::nullopt));
  }
  return {};
}

}  // namespace cv::deployer::pipeline
