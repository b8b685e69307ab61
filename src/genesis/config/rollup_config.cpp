// How a deploy config becomes a rollup configuration.

#include "genesis/config/deploy_config.h"

namespace cv::genesis {
namespace {

// Widens a number to the 32-byte form that overhead and scalar share. The 64-bit settings convert
// to `U256` on the way in.
chain::Bytes32 WordOf(const U256& value) { return BytesTo<chain::Bytes32>(value.Bytes32()); }

// A chain without alternative data availability gets no section at all, which differs from a
// section with zero fields.
std::optional<rollup::AltDAConfig> AltDASection(const DeployConfig& config) {
  if (!config.UseAltDA) {
    return std::nullopt;
  }
  return rollup::AltDAConfig{
      .DAChallengeAddress = config.DAChallengeProxy,
      .CommitmentType = config.DACommitmentType,
      .DAChallengeWindow = config.DAChallengeWindow,
      .DAResolveWindow = config.DAResolveWindow,
  };
}

}  // namespace

// A non-zero `GasPriceOracleScalar` is returned as a plain number, without the Pannor mark.
// Otherwise the two newer scalars are packed together, even if both are zero.
chain::Bytes32 GasPriceOracleDeployConfig::FeeScalar() const {
  if (GasPriceOracleScalar != 0) {
    return WordOf(GasPriceOracleScalar);
  }

  // A blob scalar of 2 and a base fee scalar of 3 give 2 * 4294967296 + 3 = 8589934595. The
  // widening must come before the shift, since shifting a 32-bit value by 32 bits is undefined.
  chain::Bytes32 word =
      WordOf(uint64_t{GasPriceOracleBlobBaseFeeScalar} << 32 | GasPriceOracleBaseFeeScalar);
  // Marks the layout of the word, so it has to follow the packing, which fills the whole word.
  word[0] = chain::L1ScalarPannor;
  return word;
}

// Also fails if no block ID can be had from the header. Call it after `SetDeployments`, as the
// proxies start out zero.
Result<rollup::Config> DeployConfig::RollupConfig(const chain::Header& l1_start_block,
                                                  const Hash& l2_genesis_block_hash,
                                                  uint64_t l2_genesis_block_number) const {
  if (CorvanePortalProxy.IsZero()) {
    return Error("CorvanePortalProxy cannot be address(0)");
  }
  if (SystemConfigProxy.IsZero()) {
    return Error("SystemConfigProxy cannot be address(0)");
  }

  // The L2 chain takes its start time from the L1 block, and the fork offsets below count from
  // that same moment.
  const uint64_t genesis_time = l1_start_block.Time;
  const rollup::Genesis genesis{
      .L1 = CV_TRY(chain::HeaderBlockID(l1_start_block)),
      .L2 = {l2_genesis_block_hash, l2_genesis_block_number},
      .L2Time = genesis_time,
      .SystemConfig = {.BatcherAddr = BatchSenderAddress,
                       .Overhead = WordOf(GasPriceOracleOverhead),
                       .Scalar = FeeScalar(),
                       .GasLimit = L2GenesisBlockGasLimit},
  };

  return rollup::Config{
      .Genesis = genesis,
      .BlockTime = L2BlockTime,
      .MaxSequencerDrift = MaxSequencerDrift,
      .SeqWindowSize = SequencerWindowSize,
      .ChannelTimeoutOstrel = ChannelTimeoutOstrel,
      .L1ChainID = L1ChainID,
      .L2ChainID = L2ChainID,
      .MiraneTime = MiraneTime(genesis_time),
      .TolvekTime = TolvekTime(genesis_time),
      .SarnicTime = SarnicTime(genesis_time),
      .PannorTime = PannorTime(genesis_time),
      .VostelTime = VostelTime(genesis_time),
      .LumbraTime = LumbraTime(genesis_time),
      .JoralinTime = JoralinTime(genesis_time),
      .BatchInboxAddress = BatchInboxAddress,
      .DepositContractAddress = CorvanePortalProxy,
      .L1SystemConfigAddress = SystemConfigProxy,
      .ProtocolVersionsAddress = ProtocolVersionsProxy,
      .AltDAConfig = AltDASection(*this),
  };
}

}  // namespace cv::genesis
