#pragma once

#include "chain/header.h"
#include "net/eth/interfaces.h"

namespace cv::deployer {

/// Whether the node refuses a transaction that asks for more than 2^24 gas (EIP-7825), and how
/// that was learned.
struct TxGasCap {
  enum class Basis {
    kBlock,    ///< The block holds no more than the cap, so nothing was asked.
    kAnswers,  ///< The node's refusals of the probe's transactions told.
    kFork,     ///< They didn't, and the cap is taken to hold where the node's fork brings it.
  };

  std::optional<uint64_t> Cap;  ///< Nothing if the block's limit is all that binds.
  Basis LearnedBy = Basis::kBlock;
};

/// Learns whether the node caps the gas of one transaction, even where its block would hold it.
/// Asks the node to take pairs of transactions, one within the cap and one just beyond it, that no
/// node can ever mine, whatever its base fee: each comes from a fresh account of its own, which
/// holds nothing, and either costs more than nothing or offers a tip above its fee cap. A pair that
/// the node refuses unalike tells of the cap, and refusals that differ only from pair to pair tell
/// that there is none (a node that looks at the cap only after both rules hides it, and is taken
/// at its word); where all answers are alike, the node's fork decides. This costs nothing and
/// needs no knowledge of any node's wording. Fails if the node doesn't answer.
Result<TxGasCap> ProbeTxGasCap(const Context& context, eth::Backend& node, const BigInt& chain_id,
                               const chain::Header& latest);

/// Whether the node runs Osaka, the fork that brings the cap, or a later one, as the code it runs
/// shows: Osaka also brings the instruction that counts leading zeros. Sends nothing; fails if the
/// node can't run code at all.
Result<bool> RunsOsaka(const Context& context, eth::Backend& node);

}  // namespace cv::deployer
