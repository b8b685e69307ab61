/*
 * Builds the chain configs that genesis builders start from, with the listed upgrades active at
 * block 0; the merged config extends the pre-merge one.
 */
#include "genesis/base_config.h"

namespace cv::genesis {

chain::ChainConfig PreMergeChainConfig(uint64_t chain_id) {
  return {
      .ChainID = chain_id,
      .HomesteadBlock = 0,
      .EIP150Block = 0,
      .EIP155Block = 0,
      .EIP158Block = 0,
      .ByzantiumBlock = 0,
      .ConstantinopleBlock = 0,
      .PetersburgBlock = 0,
      .IstanbulBlock = 0,
      .MuirGlacierBlock = 0,
      .BerlinBlock = 0,
      .LondonBlock = 0,
      .ArrowGlacierBlock = 0,
      .GrayGlacierBlock = 0,
  };
}

chain::ChainConfig MergedChainConfig(uint64_t chain_id) {
  chain::ChainConfig config = PreMergeChainConfig(chain_id);
  config.MergeNetsplitBlock = 0;
  // A total difficulty of zero is already met at genesis, so no proof-of-work phase comes first.
  config.TerminalTotalDifficulty = 0;
  config.TerminalTotalDifficultyPassed = true;
  return config;
}

}  // namespace cv::genesis
