#pragma once

#include "chain/forge_allocs.h"
#include "genesis/config/deploy_config.h"
#include "genesis/genesis.h"

namespace cv::genesis {

/// The extra data of an L2 genesis block whose deploy config gives none.
inline constexpr std::string_view OstrelTransitionBlockExtraData = "OSTREL";

/// The genesis, as yet without accounts, of an L2 chain that starts at `l1_start_header`.
Result<Genesis> NewL2Genesis(const DeployConfig& config, const chain::Header& l1_start_header);

/// Whether `alloc` was made for this config: development accounts only if it funds them, Permit2
/// with its chain id, and every predeploy.
Status CheckL2Alloc(const DeployConfig& config, const chain::GenesisAlloc& alloc);

/// The same with the accounts of `dump`, which `CheckL2Alloc` must pass.
Result<Genesis> BuildL2Genesis(const DeployConfig& config, chain::ForgeAllocs dump,
                               const chain::Header& l1_start_block);

}  // namespace cv::genesis
