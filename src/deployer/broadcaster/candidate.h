#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "deployer/broadcaster/gas.h"
#include "net/txmgr/candidate.h"
#include "script/broadcast.h"

// A script's record as the transaction that sends it, and what tells one transaction from another.
namespace cv::deployer {

/// What the script host measured that `record` uses, as L1 needs it: a CREATE2 goes through the
/// deterministic deployer, which passes on only 63/64 of what it has left to the init code.
uint64_t UsedOnL1(const script::Broadcast& record);

/// The gas limit of `record`: padded over its need, or what the node `measured`, within what the
/// node takes.
Result<uint64_t> GasLimitWithin(const script::Broadcast& record, const GasCeiling& ceiling,
                                std::optional<uint64_t> measured = std::nullopt);

/// Fails unless a CREATE2 record's address is the one that the deterministic deployer gives its
/// salt and init code, so that code there can only have come from that very record.
Status ExpectCreate2Address(const script::Broadcast& record);

/// The transaction that sends `record`, with `gas_limit`: a creation through the deterministic
/// deployer where the script used one.
txmgr::TxCandidate CandidateFor(const script::Broadcast& record, uint64_t gas_limit);

/// What in `candidate` differs from the transaction to `to` with `value` and `data`, which is
/// called the `other` one: where it goes, what it carries, or the byte where the inputs part, with
/// a few bytes of each from there. Nothing if they are the same.
std::optional<std::string> Difference(const txmgr::TxCandidate& candidate,
                                      const std::optional<Address>& to, const BigInt& value,
                                      ByteView data, std::string_view other);

/// What in `candidate` differs from `tx`, which an earlier run signed, or nothing.
std::optional<std::string> Difference(const txmgr::TxCandidate& candidate,
                                      const chain::Transaction& tx);

/// What in `candidate` differs from what the plan holds for it, or nothing.
std::optional<std::string> Difference(const txmgr::TxCandidate& candidate, const PlannedTx& plan);

}  // namespace cv::deployer
