#pragma once

#include "net/eth/client.h"

// Whether L1 holds code at an address: the one place that asks the node, for the skip of a
// creation, for the contract that a call goes to, and for the checks after a stage. No single
// answer decides, as a node behind a balancer may give one of a replica that lags, or one that it
// gave to an earlier request.
namespace cv::deployer {

/// A block that the node named by its hash. Reads at it all see one state, and a replica that
/// lacks the block refuses them rather than answer from another.
struct PinnedBlock {
  uint64_t Number = 0;
  cv::Hash Hash;

  /// As errors name it: "block 12 (0x...)".
  std::string String() const;
};

/// The node's latest block, once it is at or after the number that the node gives as its head and
/// after `at_least`: a header behind them, as a replica's that has not seen those blocks yet, is
/// asked for again, with growing pauses, `kCheckAttempts` times in all.
Result<PinnedBlock> PinLatest(const Context& context, eth::Client& l1, uint64_t at_least = 0);

/// Whether L1 holds code at `address` in `block`, where nothing of ours vouches either way, as for
/// a creation that an earlier run may have made, or for the contract that a call goes to. The
/// verdict rests on answers that agree: the address is read until two answers in a row agree, an
/// address that can hold no code must then show none, and the address read again must agree. A
/// node that answers from an earlier request, or with the last code that it gave, fails that, and
/// after `kCheckAttempts` rounds this fails too, with no verdict.
Result<bool> HoldsCode(const Context& context, eth::Client& l1, const Address& address,
                       const PinnedBlock& block);

/// What the reads of the contracts that mined transactions of ours created found, beside those
/// that hold code.
struct CreatedCode {
  std::vector<Address> Lacking;  ///< Without code in more than one answer, and in none with it.
  std::vector<std::pair<Address, Error>> Unread;  ///< No verdict, and why.
};

/// Reads the code at each of `created`, where mined transactions of ours created contracts, the
/// last of them in block `mined_in`. Each round reads at the node's latest block, if it is at or
/// after that one and the node's head, as `PinLatest` takes them. A read without code contradicts
/// a receipt, so it is made again in the next round, as is a failed one or a round whose header is
/// behind, with growing pauses; one that shows code settles its address. `checks` is the context
/// of the stage's checks (`StageChecks`), and bounds the rounds.
CreatedCode ReadCreatedCode(const Context& checks, eth::Client& l1,
                            std::span<const Address> created, uint64_t mined_in);

}  // namespace cv::deployer
