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

/// Whether the scripts' run of the creation that `record` stands for left code: a constructor may
/// return none at all, and where it returned none there, L1's run holds none either.
bool LeftCode(const Env& env, const script::Broadcast& record) {
  return env.L1ScriptHost.State().GetCodeSize(record.To) > 0;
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

std::vector<CreatedContract> RecordedContracts(const Intent& intent, const State& state) {
  std::vector<CreatedContract> contracts;
  const auto add = [&]<class Deployment>(const Deployment& deployment, std::string_view of) {
    ForEachField<Deployment>([&](const auto& field) {
      if (const Address& address = field.Of(deployment); !address.IsZero()) {
        contracts.push_back({fmt::format("{}{}", field.JSONKey, of), address});
      }
    });
  };
  if (state.TessaranDeployment && !intent.UsesL1Release()) {
    add(*state.TessaranDeployment, "");
  }
  if (state.ImplementationsDeployment) {
    add(*state.ImplementationsDeployment, "");
  }
  for (const ChainState& chain : state.Chains) {
    add(static_cast<const ChainDeployment&>(chain), fmt::format(" of chain {}", chain.ID.Big()));
  }
  return contracts;
}

/// Refuses a work directory whose contracts this node lacks, as a fresh node with the same chain
/// id, one that a directory of the other strategy never reached, or one that reorganised them away.
/// The reads are at the block that the node calls its latest, which a node that lags may name
/// for a while: what it lacks it lacks there too.
Status CheckRecordedContracts(const Context& context, eth::Client& client, const Intent& intent,
                              const State& state) {
  const std::vector<CreatedContract> contracts = RecordedContracts(intent, state);
  std::vector<Address> addresses;
  addresses.reserve(contracts.size());
  for (const CreatedContract& contract : contracts) {
    addresses.push_back(contract.Address);
  }
  const ExpectedCode found = ReadExpectedCode(context, client, addresses, std::nullopt);
  const auto name = [&](const Address& address) {
    return std::ranges::find(contracts, address, &CreatedContract::Address)->Name;
  };
  // In the order of the record, so that the first named is the first that a stage builds on.
  for (const CreatedContract& contract : contracts) {
    if (std::ranges::find(found.Lacking, contract.Address) != found.Lacking.end()) {
      return Errorf(
          "{} {} has no code on L1: the work directory was deployed on another node, or a "
          "reorganisation took the contract out (see \"When L1 reorganises\" in the README)",
          contract.Name, contract.Address.Hex());
    }
  }
  if (!found.Unread.empty()) {
    const auto& [address, error] = found.Unread.front();
    return error.Wrap(fmt::format("failed to get code of {}", name(address)));
  }
  return {};
}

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
      // One that left no code in the scripts' run is what the stage made.
      if (!LeftCode(env, result.Broadcast)) {
        continue;
      }
      created.push_back({.Name = fmt::format("the contract of transaction {}", result.TxHash),
                         .Address = result.Broadcast.To});
    }
  }
  created.insert(created.end(), broadcast.MadeByCalls.begin(), broadcast.MadeByCalls.end());
  return ExpectCodeAt(env, env.Checks.Context(), created, mined_in);
}

Status ExpectPlannedOnL1(const Env& env, const BroadcastOnL1& planned,
                         std::span<const CreatedContract> recorded) {
  for (const BroadcastResult& result : planned.Results) {
    const script::Broadcast& record = result.Broadcast;
    if (record.Type == script::BroadcastType::kCall || LeftCode(env, record)) {
      continue;
    }
    const auto named = std::ranges::find(recorded, record.To, &CreatedContract::Address);
    if (named != recorded.end()) {
      return Errorf(
          "{} at {}, which the stage records, would have no code on L1: its constructor returns "
          "none in the scripts' run",
          named->Name, named->Address);
    }
  }
  return {};
}

}  // namespace cv::deployer::pipeline
