#pragma once

#include "base/log/logger.h"
#include "base/record.h"
#include "genesis/rollup/forks.h"

namespace cv::genesis {

/// The fork whose contracts a chain starts with.
using L2AllocsMode = rollup::ForkName;

/// When the rollup forks activate, in seconds from the L2 genesis. One without an offset never
/// does.
struct UpgradeScheduleDeployConfig {
  std::optional<uint64_t> L2GenesisMiraneTimeOffset;
  std::optional<uint64_t> L2GenesisTolvekTimeOffset;
  std::optional<uint64_t> L2GenesisSarnicTimeOffset;
  std::optional<uint64_t> L2GenesisPannorTimeOffset;
  std::optional<uint64_t> L2GenesisVostelTimeOffset;
  std::optional<uint64_t> L2GenesisLumbraTimeOffset;
  std::optional<uint64_t> L2GenesisJoralinTimeOffset;
  std::optional<uint64_t> L1CancunTimeOffset;  ///< From the L1 developer genesis instead.
  bool UseJoralin = false;

  // An offset of zero gives the time zero, which is no later than any block.
  chain::ForkTime MiraneTime(uint64_t genesis_time) const;
  chain::ForkTime TolvekTime(uint64_t genesis_time) const;
  chain::ForkTime SarnicTime(uint64_t genesis_time) const;
  chain::ForkTime PannorTime(uint64_t genesis_time) const;
  chain::ForkTime VostelTime(uint64_t genesis_time) const;
  chain::ForkTime LumbraTime(uint64_t genesis_time) const;
  chain::ForkTime JoralinTime(uint64_t genesis_time) const;

  /// The newest fork that is active from genesis, but none older than Sarnic.
  L2AllocsMode AllocMode(uint64_t genesis_time) const;

  Status Check(const log::Logger& logger) const;
  bool operator==(const UpgradeScheduleDeployConfig&) const = default;
};

CV_RECORD(UpgradeScheduleDeployConfig,
          CV_CAMEL_FIELD(L2GenesisMiraneTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(L2GenesisTolvekTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(L2GenesisSarnicTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(L2GenesisPannorTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(L2GenesisVostelTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(L2GenesisLumbraTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(L2GenesisJoralinTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(L1CancunTimeOffset).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(UseJoralin).OmitEmpty());

}  // namespace cv::genesis
