/*
 * Checks the functions for intrinsic gas, difficulty and metrics directly against fixed numbers,
 * with no EVM running.
 */
#include "chain/hashes.h"
#include "evm/chain_metrics.h"
#include "evm/consensus.h"
#include "evm/intrinsic_gas.h"
#include "support/matchers.h"

namespace cv::evm {
namespace {

TEST(IntrinsicGas, PricesDataCreationAndAccessList) {
  const std::vector<chain::AccessTuple> list = {{.StorageKeys = {Hash(), Hash()}}};

  // 21000, plus 4 for the zero byte and 68 for the other, which EIP-2028 lowers to 16. The list
  // adds 2400 and twice 1900; without Homestead, the creation adds nothing. The last is 53000, 33
  // times 16, and 2 for each of two words.
  EXPECT_THAT(IntrinsicGas(Bytes{0, 1}, {}, {}), Gives(21072));
  EXPECT_THAT(IntrinsicGas(Bytes{0, 1}, {}, {.IsEIP2028 = true}), Gives(21020));
  EXPECT_THAT(IntrinsicGas({}, list, {.IsContractCreation = true}), Gives(27200));
  EXPECT_THAT(IntrinsicGas(Bytes(33, 1), {}, {true, true, true, true}), Gives(53532));
}

TEST(CalcDifficulty, FollowsBlockTimesAndTheBomb) {
  // A step is 2'048'000 / 2048 = 1000: one up for a block within 9 seconds, one less per further 9
  // seconds, down to -99. The bomb adds 1 at parent 3'199'999 and 256 at 3'999'999.
  const struct {
    uint64_t Time;
    bool Uncles;
    int Parent;
    uint64_t Number;
    int Expected;
  } cases[] = {
      {1008, false, 2'048'000, 0, 2'049'000},     {1009, false, 2'048'000, 0, 2'048'000},
      {1009, true, 2'048'000, 0, 2'049'000},      {999, false, 2'048'000, 0, 2'050'000},
      {9000, false, 2'048'000, 0, 1'949'000},     {9000, false, 131'072, 3'199'998, 131'072},
      {9000, false, 131'072, 3'199'999, 131'073}, {9000, false, 131'072, 3'999'999, 131'328},
  };
  for (const auto& [time, uncles, difficulty, number, expected] : cases) {
    const chain::Header parent = {.UncleHash = uncles ? Hash() : chain::EmptyUncleHash,
                                  .Difficulty = difficulty,
                                  .Number = number,
                                  .Time = 1000};
    EXPECT_EQ(CalcDifficulty(BombDelay::kByzantium, time, parent), expected);
  }
}

TEST(ChainMetrics, AreAllRegistered) {
  metrics::Registry registry;
  RegisterChainMetrics(registry);

  EXPECT_EQ(registry.GetAll().size(), 27);
  EXPECT_NE(registry.Get("chain/prefetch/executes"), nullptr);
}

}  // namespace
}  // namespace cv::evm
