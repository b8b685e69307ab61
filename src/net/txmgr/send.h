#pragma once

#include "net/txmgr/sender.h"

namespace cv::txmgr {

/// Publishes a transaction that `CraftTx` gave once the node holds those with lower nonces, and
/// replaces it by dearer versions until one is confirmed or the send must give up. Before it does,
/// it asks for the receipts once more, even if the context has ended. The nonce is no longer in
/// flight then. Nothing is published if the send of a lower nonce ended before the node took it.
///
/// `tx` holds the versions that the node may have been handed already, oldest first, and the one to
/// publish last: each is watched for. `versions`, if given, gets the hashes of the versions that
/// went to the node: after a failure, one of them may still wait in its pool.
Result<chain::Receipt> SendTx(const Context& context, Sender& sender,
                              std::span<const chain::Transaction> tx,
                              std::vector<Hash>* versions = nullptr);

}  // namespace cv::txmgr
