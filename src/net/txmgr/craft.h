#pragma once

#include "net/txmgr/candidate.h"
#include "net/txmgr/sender.h"

// Makes the versions of a transaction: the first, and those that replace it.
namespace cv::txmgr {

/// Prices a candidate, estimates its gas if need be, and signs it. Its nonce is then in flight.
Result<chain::Transaction> CraftTx(const Context& context, Sender& sender,
                                   const TxCandidate& candidate);

/// The same transaction with fees that a pool takes in place of the old ones, and no less gas.
/// `first` is the version that was first published, against which the fee limit is measured too.
/// If the signer fails, the old version comes back.
Result<chain::Transaction> IncreaseGasPrice(const Context& context, const Sender& sender,
                                            const chain::Transaction& tx,
                                            const chain::Transaction& first);

/// The gas of a transfer of nothing, as `Cancellation` signs it.
inline constexpr uint64_t kCancellationGas = 21'000;

/// A transfer of nothing from the sender to itself at the nonce of `tx`, with fees that a pool
/// takes in place of the old ones: it ends the nonce without what `tx` would do. Fails if it can't
/// be signed.
Result<chain::Transaction> Cancellation(const Context& context, const Sender& sender,
                                        const chain::Transaction& tx,
                                        const chain::Transaction& first);

/// The same transaction with fees that a pool takes in place of the old ones, and `gas`, more or
/// less than the old. Fails if it can't be signed.
Result<chain::Transaction> ReplaceGas(const Context& context, const Sender& sender,
                                      const chain::Transaction& tx, const chain::Transaction& first,
                                      uint64_t gas);

}  // namespace cv::txmgr
