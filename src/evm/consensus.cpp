/*
 * Works out a proof-of-work block's difficulty from its parent: a bounded step up or down by block
 * time, a floor, then the bomb.
 */
#include "evm/consensus.h"

#include "chain/hashes.h"
#include "chain/params.h"

namespace cv::evm {
namespace {

constexpr int kSecondsPerStep = 9;
constexpr int kLowestAdjustment = -99;
constexpr int kBombPeriod = 100'000;

/// Positive after a quick block, negative after a slow one.
BigInt Adjustment(uint64_t time, const chain::Header& parent) {
  const BigInt elapsed = BigInt(time) - parent.Time;
  // Whole steps only: 20 seconds after a parent without uncles gives 2 steps, and so an adjustment
  // of 1 - 2 = -1.
  const BigInt steps = (elapsed - elapsed.Mod(kSecondsPerStep)) / kSecondsPerStep;
  const int target = parent.UncleHash == chain::EmptyUncleHash ? 1 : 2;
  return std::max<BigInt>(target - steps, kLowestAdjustment);
}

BigInt Bomb(BombDelay delay, const BigInt& number) {
  // With a delay of 9,000,000, block 9,200,000 is in period 2 and adds 1 << 0 = 1. Earlier periods
  // add nothing, which also keeps the shift from going negative.
  const BigInt periods = (number - static_cast<uint64_t>(delay)) / kBombPeriod;
  return periods > 1 ? BigInt(1) << (periods.Uint64() - 2) : 0;
}

}  // namespace

BigInt CalcDifficulty(BombDelay delay, uint64_t time, const chain::Header& parent) {
  const BigInt step = parent.Difficulty / chain::DifficultyBoundDivisor;
  const BigInt adjusted = parent.Difficulty + step * Adjustment(time, parent);
  return std::max<BigInt>(adjusted, chain::MinimumDifficulty) + Bomb(delay, parent.Number + 1);
}

}  // namespace cv::evm
