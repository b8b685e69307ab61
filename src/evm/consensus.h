#pragma once

#include "chain/header.h"

// The figures of Ethereum's two consensus engines, for callers that make blocks.
namespace cv::evm {

// In wei.
inline constexpr U256 FrontierBlockReward = 5'000'000'000'000'000'000U;
inline constexpr U256 ByzantiumBlockReward = 3'000'000'000'000'000'000U;
inline constexpr U256 ConstantinopleBlockReward = 2'000'000'000'000'000'000U;

// What a header holds under proof of stake.
inline constexpr uint64_t kBeaconDifficulty = 0;
inline constexpr chain::BlockNonce kBeaconNonce;

/// By how many blocks each upgrade put off the difficulty bomb.
enum class BombDelay : uint64_t {
  kByzantium = 3'000'000,
  kConstantinople = 5'000'000,
  kEIP2384 = 9'000'000,
  kEIP3554 = 9'700'000,
  kEIP4345 = 10'700'000,
  kEIP5133 = 11'400'000,
};

/// The difficulty under proof of work, from Byzantium on, of a block made at `time`. The parent
/// must be one of a real chain: the result takes a bit for each 100,000 of its number.
BigInt CalcDifficulty(BombDelay delay, uint64_t time, const chain::Header& parent);

}  // namespace cv::evm
