#pragma once

#include "base/address.h"

namespace cv::script {

/// Where scripts call cheatcodes.
inline constexpr Address VMAddr = HexToAddress("0x7109709ECfa91a80626fF3989D68f67F5b1DD12D");

/// Where scripts log. Its last bytes spell "console.log".
inline constexpr Address ConsoleAddr = HexToAddress("0x000000000000000000636F6e736F6c652e6c6f67");

inline constexpr Address DefaultSenderAddr =
    HexToAddress("0x1804c8AB1F12E6bbf3894d4083f33e07309d1f38");

/// Deploys scripts. Its creation addresses are also handed out for bound records.
inline constexpr Address ScriptDeployer =
    HexToAddress("0x76Ce131128F3616871f8CDA86d18fAB44E4d0D8B");

/// The contract through which CREATE2 broadcasts are sent.
inline constexpr Address DeterministicDeployerAddress =
    HexToAddress("0x4e59b44847b379578588920ca78fbf26c0b4956c");

}  // namespace cv::script
