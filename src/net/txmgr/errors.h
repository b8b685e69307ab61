#pragma once

#include <optional>

#include "base/hash.h"
#include "base/result.h"

namespace cv::txmgr {

inline constexpr FixedError ErrClosed{"transaction manager is closed"};
inline constexpr FixedError ErrMempoolDeadlineExpired{"failed to get tx into the mempool"};
inline constexpr FixedError ErrBlobFeeLimit{"blob fee limit reached"};
inline constexpr FixedError ErrEarlierNonceMissing{
    "not published, because the node never took an earlier transaction"};

// What nodes say when they refuse a transaction.
inline constexpr FixedError ErrNonceTooLow{"nonce too low"};
inline constexpr FixedError ErrAlreadyKnown{"already known"};
inline constexpr FixedError ErrAlreadyImported{"transaction already imported"};  ///< The same.
inline constexpr FixedError ErrUnderpriced{"transaction underpriced"};
inline constexpr FixedError ErrReplaceUnderpriced{"replacement transaction underpriced"};
/// A fee cap below the base fee of the block to come, as for a transaction signed before the base
/// fee rose: the pool takes it at higher fees only.
inline constexpr FixedError ErrFeeCapBelowBaseFee{"max fee per gas less than block base fee"};
inline constexpr FixedError ErrAlreadyReserved{"address already reserved"};
/// A gas limit above what the block to come holds, or the node takes for one transaction, or below
/// what the transaction needs before it runs: the node takes no version of it, whatever its fees.
inline constexpr FixedError ErrGasLimitAboveBlock{"exceeds block gas limit"};
inline constexpr FixedError ErrIntrinsicGasTooHigh{"intrinsic gas too high"};
inline constexpr FixedError ErrIntrinsicGasTooLow{"intrinsic gas too low"};
inline constexpr FixedError ErrGasLimitTooHigh{"gas limit too high"};

/// The detail of a send's failure where its account told that another sender's transaction holds
/// its nonce (`NonceHolder::kAnother`), for a caller that words it in its own terms.
struct NonceTaken {
  uint64_t Nonce = 0;
  std::optional<Hash> Tx;  ///< The holder, where the node names it.
};

/// Whether an error's text holds that of `target`, which is all that survives the way from a node.
bool ErrStringMatch(const Error& error, const FixedError& target);

/// Whether the node refused a transaction as the account holds too little for what it can cost at
/// most, with those of the account's that it holds already. Nodes word it in either case.
bool IsRefusedForFunds(const Error& error);

/// Whether the node refused a transaction for its gas limit, which no other fees change.
bool IsRefusedForGas(const Error& error);

/// Whether the node says that it holds this very transaction already.
bool IsAlreadyKnown(const Error& error);

/// Appends the data that a node sent along with an error, if there is any.
Error TryAddRevertReason(const Error& error);

}  // namespace cv::txmgr
