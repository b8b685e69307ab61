#pragma once

#include "genesis/genesis.h"

namespace cv::genesis {

/// Puts the beacon chain's deposit contract, before its first deposit, in place of any account at
/// `address`.
Status InsertEmptyBeaconDepositContract(Genesis& genesis, const Address& address);

}  // namespace cv::genesis
