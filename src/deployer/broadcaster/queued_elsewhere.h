#pragma once

#include <map>

#include "deployer/broadcaster/reconciliation.h"

// Another sender of the same key can queue a transaction at a nonce of ours that the node's pool
// dropped. Published again there, ours would be turned away, or take the place of the other; the
// transactions before it would be published again for nothing. This finds it first.
namespace cv::deployer {

/// Fails, naming the nonce and `account`, where the node's pool holds a transaction at a nonce
/// that `standings` shows lost, which is none of the versions that the record holds there. Asks
/// the node nothing where no nonce is lost.
Status RefuseNoncesQueuedElsewhere(const Context& context, eth::Client& node,
                                   const Address& account,
                                   const std::map<uint64_t, NonceStanding>& standings);

}  // namespace cv::deployer
