/*
 * Turns a script's record into the transaction candidate that sends it, and tells how such a
 * candidate departs from a recorded or planned transaction. The functions share no state.
 * `GasLimitWithin` works out a limit that can be given to `CandidateFor`, which takes it as it is.
 * `CandidateFor` does not look at a CREATE2 record's `To`, so only `ExpectCreate2Address` shows
 * whether the contract lands there.
 */
#include "deployer/broadcaster/candidate.h"

#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "script/addresses.h"

namespace cv::deployer {

using script::BroadcastType;

uint64_t UsedOnL1(const script::Broadcast& record) {
  return record.Type == BroadcastType::kCreate2 ? GasLimitForUse(record.GasUsed) : record.GasUsed;
}

Result<uint64_t> GasLimitWithin(const script::Broadcast& record, const GasCeiling& ceiling,
                                std::optional<uint64_t> measured) {
  // Both kinds of creation are padded as creations, but only a CREATE2 has its use raised first.
  return PadGasLimit(record.Input, UsedOnL1(record), record.Type != BroadcastType::kCall, ceiling,
                     measured)
      .map_error(Wrap(fmt::format("transaction {} can't be sent", record.ID())));
}

Status ExpectCreate2Address(const script::Broadcast& record) {
  const Address target = crypto::CreateAddress2(script::DeterministicDeployerAddress, record.Salt,
                                                Keccak256(record.Input));
  if (target != record.To) {
    return Errorf("the script's CREATE2 of {} does not put its contract there, but at {}",
                  record.To, target);
  }
  return {};
}

txmgr::TxCandidate CandidateFor(const script::Broadcast& record, uint64_t gas_limit) {
  txmgr::TxCandidate candidate = {.TxData = record.Input, .GasLimit = gas_limit};
  if (record.Value) {
    candidate.Value = BigInt(*record.Value);
  }

  // A plain creation matches neither branch and keeps `To` unset, which `Difference` words as "a
  // new contract".
  if (record.Type == BroadcastType::kCall) {
    candidate.To = record.To;
  } else if (record.Type == BroadcastType::kCreate2) {
    candidate.To = script::DeterministicDeployerAddress;
    // The deterministic deployer reads the salt from the first 32 bytes of its input and takes the
    // rest as init code, so 100 bytes of init code go out as 132.
    candidate.TxData = Concat(record.Salt, record.Input);
  }
  return candidate;
}

std::optional<std::string> Difference(const txmgr::TxCandidate& candidate,
                                      const std::optional<Address>& to, const BigInt& value,
                                      ByteView data, std::string_view other) {
  const auto target = [](const std::optional<Address>& address) {
    return address ? address->Hex() : std::string("a new contract");
  };
  if (candidate.To != to) {
    return fmt::format("it goes to {}, the {} one to {}", target(candidate.To), other, target(to));
  }
  // An unset value counts as zero, so a record without one matches a transaction of 0 wei.
  if (candidate.Value.value_or(BigInt(0)) != value) {
    return fmt::format("it carries {} wei, the {} one {}", candidate.Value.value_or(BigInt(0)),
                       other, value);
  }
  const ByteView mine = candidate.TxData;
  if (!std::ranges::equal(mine, data)) {
    const auto at = static_cast<size_t>(std::ranges::mismatch(mine, data).in1 - mine.begin());
    // Here one input is the start of the other, as with 4 bytes against the same 4 and 2 more
    // (`at` is 4): one side has no byte to show, so only the lengths are given.
    if (at == mine.size() || at == data.size()) {
      return fmt::format("its input of {} bytes differs from the {} one's of {}", mine.size(),
                         other, data.size());
    }
    constexpr size_t kShown = 8;
    // `at` counts from zero, and each excerpt stops at its input's end: 36 bytes that part at 32
    // show 4, not 8.
    return fmt::format(
        "its input of {} bytes differs from the {} one's of {} from byte {} on (0x{} against 0x{})",
        mine.size(), other, data.size(), at,
        Bytes2Hex(mine.subspan(at, std::min(kShown, mine.size() - at))),
        Bytes2Hex(data.subspan(at, std::min(kShown, data.size() - at))));
  }
  return std::nullopt;
}

std::optional<std::string> Difference(const txmgr::TxCandidate& candidate,
                                      const chain::Transaction& tx) {
  return Difference(candidate, tx.To(), tx.Value(), tx.Data(), "recorded");
}

std::optional<std::string> Difference(const txmgr::TxCandidate& candidate, const PlannedTx& plan) {
  return Difference(candidate, plan.To, plan.Value, plan.Data, "planned");
}

}  // namespace cv::deployer
