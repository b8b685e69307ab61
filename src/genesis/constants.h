#pragma once

#include "base/hash.h"

namespace cv::genesis {

/// Where an EIP-1967 proxy keeps the addresses of its implementation and of its admin.
inline constexpr Hash ImplementationSlot =
    HexToHash("0x360894a13ba1a3210667c828492db98dca3e2076cc3735a920a3ca505d382bbc");
inline constexpr Hash AdminSlot =
    HexToHash("0xb53127684a568b3173ae13b9f8a6016e243e63b6e8ee1178d6a717850b5d6103");

inline constexpr U256 MaximumBaseFee = (U256(1) << 128) - 1;

/// The gas limit of a genesis block whose deploy config gives none.
inline constexpr uint64_t kDefaultGasLimit = 30'000'000;

/// How many of the lowest addresses get one wei in an L1 developer genesis.
inline constexpr size_t PrecompileCount = 256;

/// The extra data of a Clique genesis has these many bytes before and after its signers.
inline constexpr size_t kCliqueVanitySize = 32;
inline constexpr size_t kCliqueSealSize = 65;

}  // namespace cv::genesis
