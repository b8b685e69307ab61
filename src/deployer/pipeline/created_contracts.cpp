#include "deployer/pipeline/created_contracts.h"

#include "deployer/broadcaster/landed.h"
#include "deployer/l1_node.h"
#include "net/eth/client.h"
#include "net/retry.h"
#include "net/rpc/errors.h"

namespace cv::deployer::pipeline {
namespace {

/// A node behind a balancer may answer from a replica that has not seen the last block yet, and a
/// busy one may refuse a request now and then; these bound how long that is waited out.
constexpr int kCodeReadAttempts = 6;
constexpr Duration kFirstPause = std::chrono::milliseconds(500);

Duration Backoff(int attempt) { return kFirstPause * (1 << attempt); }

/// The code at `address`, which a mined transaction created: no code is taken for a stale answer.
/// The client has made a request again already where it got no answer or a busy one.
Result<Bytes> CreatedCode(const Context& context, eth::Client& l1, const Address& address) {
  for (int attempt = 1;; ++attempt) {
    Result<Bytes> code = l1.CodeAt(ForRequest(context), address, eth::kLatest);
    if (code && !code->empty()) {
      return code;
    }
    if (!code && rpc::IsTransient(code.error())) {
      return code;
    }
    const Error failure = code ? Errorf("no code") : code.error();
    if (attempt == kCodeReadAttempts) {
      return ErrorFrom(retry::FailedPermanently{attempt, failure}, {failure});
    }
    CV_TRY(context.Sleep(Backoff(attempt - 1)));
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

Status ExpectCreatedContractsOnL1(const Env& env, std::span<const BroadcastResult> results) {
  if (env.L1Client == nullptr) {
    return {};
  }
  // A root of its own on the run's clock: an interrupt must not cost a stage whose receipts are in.
  const Context root(env.Context.GetClock());
  for (const BroadcastResult& result : results) {
    const script::Broadcast& record = result.Broadcast;
    if (record.Type == script::BroadcastType::kCall) {
      continue;
    }
    CV_TRY(ExpectMadeByRecord(result));
    CV_TRY(CreatedCode(ForRequest(root), *env.L1Client, record.To),
           "failed to find the code of the contract at {} that the script made", record.To);
  }
  return {};
}

}  // namespace cv::deployer::pipeline
