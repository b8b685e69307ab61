#pragma once

#include <optional>

#include "base/context.h"
#include "chain/receipt.h"
#include "codec/abi/abi.h"
#include "net/eth/queries.h"

namespace cv::eth {
class Client;
}

namespace cv::deployer::cvcm {

/// The widest block range of one log query. A node that refuses a query is asked again with half
/// the range, down to single blocks.
inline constexpr uint64_t kMaxLogRange = 10'000;

/// The latest `Deployed` event that the contracts manager at `call.To` emitted for `chain_id` in a
/// transaction that `call.From` sent to it with `call.Data` as its input. Absent if there is none.
/// The search runs from the head back to the first block at which the manager has code, or to the
/// first block if the node can't tell. The event's indexed inputs are found by their names in
/// `abi`, wherever it puts them. Fails on any failure to get an answer from the node.
Result<std::optional<chain::Log>> FindDeployedEvent(const Context& context, eth::Client& l1,
                                                    const abi::ABI& abi, const eth::CallMsg& call,
                                                    const BigInt& chain_id);

}  // namespace cv::deployer::cvcm
