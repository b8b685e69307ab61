/*
 * Turns fork offsets, counted from the L2 genesis, into absolute activation times, and picks the
 * fork whose contracts a chain starts with. The methods for the single forks share one helper, so
 * unset, zero and positive offsets are treated alike in each. `AllocMode` works on the resulting
 * times, while `Check` looks at the raw offsets.
 */
#include "genesis/config/upgrade_schedule.h"

namespace cv::genesis {
namespace {

// An empty offset stays empty and zero stays zero. With a genesis time of 1000, an offset of 20
// gives 1020.
chain::ForkTime OffsetToUpgradeTime(std::optional<uint64_t> offset, uint64_t genesis_time) {
  return offset && *offset != 0 ? genesis_time + *offset : offset;
}

}  // namespace

chain::ForkTime UpgradeScheduleDeployConfig::MiraneTime(uint64_t genesis_time) const {
  return OffsetToUpgradeTime(L2GenesisMiraneTimeOffset, genesis_time);
}

chain::ForkTime UpgradeScheduleDeployConfig::TolvekTime(uint64_t genesis_time) const {
  return OffsetToUpgradeTime(L2GenesisTolvekTimeOffset, genesis_time);
}

chain::ForkTime UpgradeScheduleDeployConfig::SarnicTime(uint64_t genesis_time) const {
  return OffsetToUpgradeTime(L2GenesisSarnicTimeOffset, genesis_time);
}

chain::ForkTime UpgradeScheduleDeployConfig::PannorTime(uint64_t genesis_time) const {
  return OffsetToUpgradeTime(L2GenesisPannorTimeOffset, genesis_time);
}

chain::ForkTime UpgradeScheduleDeployConfig::VostelTime(uint64_t genesis_time) const {
  return OffsetToUpgradeTime(L2GenesisVostelTimeOffset, genesis_time);
}

chain::ForkTime UpgradeScheduleDeployConfig::LumbraTime(uint64_t genesis_time) const {
  return OffsetToUpgradeTime(L2GenesisLumbraTimeOffset, genesis_time);
}

chain::ForkTime UpgradeScheduleDeployConfig::JoralinTime(uint64_t genesis_time) const {
  return OffsetToUpgradeTime(L2GenesisJoralinTimeOffset, genesis_time);
}

L2AllocsMode UpgradeScheduleDeployConfig::AllocMode(uint64_t genesis_time) const {
  // The order matters, because the loop returns the first match.
  const rollup::ScheduledFork newest_first[] = {
      {rollup::Lumbra, LumbraTime(genesis_time)},
      {rollup::Vostel, VostelTime(genesis_time)},
      {rollup::Pannor, PannorTime(genesis_time)},
  };
  for (const auto& [name, time] : newest_first) {
    // An empty time does not equal zero, so a fork without an offset is passed over. With Pannor
    // and Vostel at offset 0 and Lumbra at 20, the result is Vostel.
    if (time == 0U) {
      return name;
    }
  }
  return rollup::Sarnic;
}

Status UpgradeScheduleDeployConfig::Check(const log::Logger&) const {
  // Listed from oldest to newest, the order that the check is about. Raw offsets will do, as the
  // genesis time is common to all.
  const rollup::ScheduledFork offsets[] = {
      {rollup::Mirane, L2GenesisMiraneTimeOffset}, {rollup::Tolvek, L2GenesisTolvekTimeOffset},
      {rollup::Sarnic, L2GenesisSarnicTimeOffset}, {rollup::Pannor, L2GenesisPannorTimeOffset},
      {rollup::Vostel, L2GenesisVostelTimeOffset}, {rollup::Lumbra, L2GenesisLumbraTimeOffset},
  };
  return rollup::CheckForkOrder(offsets);
}

}  // namespace cv::genesis
