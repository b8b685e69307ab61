/*
 * Holds the fixed errors with which a rollup configuration is refused, one constant for each rule.
 * Being `inline constexpr`, each has a single definition however many files include it.
 */
#pragma once

#include "base/error.h"

// The failures of `Config::Check`, in the order it looks for them.
namespace cv::rollup {

inline constexpr FixedError ErrBlockTimeZero{"block time cannot be 0"};
inline constexpr FixedError ErrMissingChannelTimeout{
    "channel timeout must be set, this should cover at least a L1 block time"};
inline constexpr FixedError ErrInvalidSeqWindowSize{"sequencing window size must at least be 2"};
// `Config` keeps this as an unsigned number, so zero is the one value that breaks the rule.
inline constexpr FixedError ErrInvalidMaxSeqDrift{"maximum sequencer drift must be greater than 0"};
inline constexpr FixedError ErrMissingGenesisL1Hash{"genesis L1 hash cannot be empty"};
inline constexpr FixedError ErrMissingGenesisL2Hash{"genesis L2 hash cannot be empty"};
inline constexpr FixedError ErrGenesisHashesSame{
    "achievement get! rollup inception: L1 and L2 genesis cannot be the same"};
inline constexpr FixedError ErrMissingGenesisL2Time{"missing L2 genesis time"};
inline constexpr FixedError ErrMissingBatcherAddr{"missing genesis system config batcher address"};
inline constexpr FixedError ErrMissingScalar{"missing genesis system config scalar"};
inline constexpr FixedError ErrMissingGasLimit{"missing genesis system config gas limit"};
inline constexpr FixedError ErrMissingBatchInboxAddress{"missing batch inbox address"};
inline constexpr FixedError ErrMissingDepositContractAddress{"missing deposit contract address"};
// Chain ids are optionals in `Config`, so an absent id and an id of 0 are different faults.
inline constexpr FixedError ErrMissingL1ChainID{"L1 chain ID must not be nil"};
inline constexpr FixedError ErrMissingL2ChainID{"L2 chain ID must not be nil"};
// Comes ahead of the two below, so ids that are both 0 count as the same before they count as not
// positive.
inline constexpr FixedError ErrChainIDsSame{"L1 and L2 chain IDs must be different"};
inline constexpr FixedError ErrL1ChainIDNotPositive{"L1 chain ID must be non-zero and positive"};
inline constexpr FixedError ErrL2ChainIDNotPositive{"L2 chain ID must be non-zero and positive"};

}  // namespace cv::rollup
