#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "net/txmgr/fee_caps.h"

// Whether the account can pay for what a run sends: one decision, for the plan, for each stage as
// it is signed, and for each transaction that L1 has the run sign with more gas than the plan gave
// it.
namespace cv::deployer {

/// What the transactions before each of `plan` are expected to cost, at the current fees, or at
/// what one offers, if that is less; or, `at_fee_cap`, what they can cost at most for the gas that
/// L1 uses of each: the whole of what each offers for it. One more entry gives the whole plan's.
std::vector<BigInt> ExpectedBefore(const Rehearsed& plan, bool at_fee_cap = false);

/// How the fee caps of the transactions still to be signed may move before they are.
enum class FeeTrend {
  kHolds,  ///< Each is signed with no more than `fees`, the caps of one signed now.
  /// The base fee rose since the plan was made, and may go on rising as fast as L1 lets it: each
  /// stage after the first is signed with the cap that `txmgr::MostFeeCapAfter` gives for a block
  /// of each transaction before it, as a node that mines them one to a block has them.
  kRising,
};

/// Fails, with the figures and what to fund `account` with, unless its balance pays for each
/// transaction of `plan` in turn. The node takes a transaction only from an account that holds what
/// it can cost at most, with what the account's transactions that it holds already can cost at
/// most, as a pool that counts them together requires: those of its stage, which are in flight
/// with it. Those of the stages before are mined by then, and the account has paid for them in the
/// meantime, at most for the gas that they use on L1. What to fund the account with counts each
/// transaction at no less than the fee cap of `fees`, that of one signed now: those still to be
/// signed will be, unless the base fee falls; and, where the base fee rises (`trend`), at what it
/// raises that to by then, so that one top-up of what the refusal names pays for the rest of the
/// run. `trend` moves only that figure, not whether the check fails.
Status CheckFunds(const Address& account, const Rehearsed& plan, const txmgr::FeeCaps& fees = {},
                  FeeTrend trend = FeeTrend::kHolds);

/// `refusal`, the node's for want of funds of the first transaction of `plan`, with the figures of
/// `CheckFunds` for it, whether or not they show the account short.
Error RefusedForFunds(const Address& account, const Rehearsed& plan, const Error& refusal,
                      const txmgr::FeeCaps& fees = {});

/// `wei` in ether, with all its digits.
std::string Ether(const BigInt& wei);

}  // namespace cv::deployer
