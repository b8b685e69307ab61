#pragma once

#include "base/clock.h"
#include "chain/forge_allocs.h"
#include "genesis/config/deploy_config.h"
#include "genesis/genesis.h"
#include "genesis/l1_deployments.h"

namespace cv::genesis {

/// Where an L1 developer genesis has the beacon chain's deposit contract.
inline constexpr Address kBeaconDepositAddr =
    HexToAddress("0x1111111111111111111111111111111111111111");

/// The genesis, as yet without accounts, of a development L1 chain. `clock` gives the timestamp if
/// the config has none.
Result<Genesis> NewL1Genesis(const DeployConfig& config, const Clock& clock = Clock::System());

/// The same with the accounts of `dump`, the development accounts if the config funds them, the
/// precompiles' balances and the beacon chain's two contracts. `deployments` is only logged.
Result<Genesis> BuildL1DeveloperGenesis(const DeployConfig& config, chain::ForgeAllocs dump,
                                        const L1Deployments& deployments,
                                        const Clock& clock = Clock::System());

/// Adds one wei to each of the lowest `PrecompileCount` addresses.
void SetPrecompileBalances(Genesis& genesis);

/// Adds `kDevBalance` to each of `DevAccounts()`.
Status FundDevAccounts(Genesis& genesis);

}  // namespace cv::genesis
