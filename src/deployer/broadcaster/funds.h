#pragma once

#include "deployer/broadcaster/broadcaster.h"

// Whether the account can pay for what a run sends: one decision, for the plan and for each
// transaction that L1 has the run sign with more gas than the plan gave it.
namespace cv::deployer {

/// What the transactions before each of `plan` are expected to cost, at the current fees, or at
/// what one offers, if that is less; or, `at_fee_cap`, what they can cost at most for the gas that
/// L1 uses of each: the whole of what each offers for it. One more entry gives the whole plan's.
std::vector<BigInt> ExpectedBefore(const Rehearsed& plan, bool at_fee_cap = false);

/// Fails, with the figures and what to fund `account` with, unless its balance pays for each
/// transaction of `plan` in turn. The node takes a transaction only from an account that holds what
/// it can cost at most, with what the account's transactions that it holds already can cost at
/// most, as a pool that counts them together requires: those of its stage, which are in flight
/// with it. Those of the stages before are mined by then, and the account has paid for them in the
/// meantime, at most for the gas that they use on L1.
Status CheckFunds(const Address& account, const Rehearsed& plan);

/// `wei` in ether, with all its digits.
std::string Ether(const BigInt& wei);

}  // namespace cv::deployer
