#include "deployer/pipeline/created_contracts.h"

#include "deployer/broadcaster/candidate.h"
#include "deployer/l1_reader.h"
#include "net/eth/client.h"
#include "state/state_db.h"

namespace cv::deployer::pipeline {
namespace {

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

/// Fails, naming the first, unless L1 holds each of `created`, the last of which was made in block
/// `mined_in`.
Status ExpectCodeAt(const Env& env, const Context& checks, std::span<const CreatedContract> created,
                    uint64_t mined_in) {
  std::vector<Address> addresses;
  for (const CreatedContract& contract : created) {
    addresses.push_back(contract.Address);
  }
  const ExpectedCode found = ReadExpectedCode(checks, *env.L1Client, addresses, mined_in);
  const auto named = [&](const Address& address) {
    return std::ranges::find(created, address, &CreatedContract::Address)->Name;
  };
  for (const auto& [address, error] : found.Unread) {
    // The receipts say that it is there, and a node that can't be read is no verdict on it.
    env.Logger.Warn("failed to read the code of a created contract again", "name", named(address),
                    "address", address, "err", error);
  }
  if (found.Lacking.empty()) {
    return {};
  }
  // In the order of the stage, so that the first named is the first that it made.
  const auto lacking = std::ranges::find_first_of(created, found.Lacking, std::equal_to<>(),
                                                  &CreatedContract::Address);
  return Errorf("{} at {} that the stage created has no code on L1", lacking->Name,
                lacking->Address);
}

}  // namespace

Status ExpectBroadcastOnL1(const Env& env, const BroadcastOnL1& broadcast) {
  if (env.L1Client == nullptr) {
    return {};
  }
  std::vector<CreatedContract> created;
  uint64_t mined_in = broadcast.MadeIn;
  for (const BroadcastResult& result : broadcast.Results) {
    if (result.Receipt && result.Receipt->BlockNumber) {
      mined_in = std::max(mined_in, result.Receipt->BlockNumber->Uint64());
    }
    if (result.Broadcast.Type != script::BroadcastType::kCall) {
      CV_TRY(ExpectMadeByRecord(result));
      // A constructor may return no code at all. Where the scripts' run of it returned none, L1's
      // run holds none either, and that is what the stage made.
      if (env.L1ScriptHost.State().GetCodeSize(result.Broadcast.To) == 0) {
        continue;
      }
      created.push_back({.Name = fmt::format("the contract of transaction {}", result.TxHash),
                         .Address = result.Broadcast.To});
    }
  }
  created.insert(created.end(), broadcast.MadeByCalls.begin(), broadcast.MadeByCalls.end());
  return ExpectCodeAt(env, env.Checks.Context(), created, mined_in);
}

}  // namespace cv::deployer::pipeline
