/*
 * Gathers the protocol's figures for base fees, blob gas, difficulty and the DAO fork, with the
 * addresses of fee recipients and system contracts. Nodes must agree on these values to agree on
 * blocks. The blob limits derive from the gas of one blob, and the two contract codes are
 * functions because they return `Bytes` decoded from hex at run time.
 */
#pragma once

#include "base/address.h"

// Constants of the protocol. Those that price execution belong to the EVM.
namespace cv::chain {

// The base fee moves by at most 1/8 per block: after a full block, which uses twice its target,
// 1'000'000'000 wei becomes 1'125'000'000.
inline constexpr uint64_t DefaultBaseFeeChangeDenominator = 8;
inline constexpr uint64_t DefaultElasticityMultiplier = 2;
inline constexpr uint64_t InitialBaseFee = 1'000'000'000;

inline constexpr uint64_t BlobTxBlobGasPerBlob = 131'072;
// Three blobs, or 393'216 gas, is the target, and six, or 786'432, the limit.
inline constexpr uint64_t BlobTxTargetBlobGasPerBlock = 3 * BlobTxBlobGasPerBlob;
inline constexpr uint64_t MaxBlobGasPerBlock = 6 * BlobTxBlobGasPerBlob;
inline constexpr uint64_t BlobTxMinBlobGasprice = 1;
// A full block adds 393'216 to the excess over the target, and e^(393'216 / 3'338'477) is about
// 1.125, so the blob fee also rises by about an eighth.
inline constexpr uint64_t BlobTxBlobGaspriceUpdateFraction = 3'338'477;

inline constexpr uint64_t DifficultyBoundDivisor = 2048;
inline constexpr uint64_t GenesisDifficulty = 131'072;
inline constexpr uint64_t MinimumDifficulty = 131'072;
inline constexpr uint64_t DurationLimit = 13;

/// The extra data of the first `DAOForkExtraRange` blocks of the DAO fork.
inline constexpr std::string_view DAOForkBlockExtra = "dao-hard-fork";
// On mainnet, where the fork is at block 1'920'000, this covers blocks up to 1'920'009.
inline constexpr uint64_t DAOForkExtraRange = 10;
inline constexpr Address DAORefundContract =
    HexToAddress("0xbf4ed7b27f1d666546e30d74d50d173d20bca754");

inline constexpr Address CorvaneBaseFeeRecipient =
    HexToAddress("0x4200000000000000000000000000000000000019");
inline constexpr Address CorvaneL1FeeRecipient =
    HexToAddress("0x420000000000000000000000000000000000001A");

/// The caller of the system contracts below.
inline constexpr Address SystemAddress = HexToAddress("0xfffffffffffffffffffffffffffffffffffffffe");

/// The contract of EIP-4788.
inline constexpr Address BeaconRootsAddress =
    HexToAddress("0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02");

inline Bytes BeaconRootsCode() {
  return FromHex(
      "3373fffffffffffffffffffffffffffffffffffffffe14604d57602036146024575f5ffd5b5f3580156049576200"
      "1fff810690815414603c575f5ffd5b62001fff01545f5260205ff35b5f5ffd5b62001fff42064281555f35906200"
      "1fff015500");
}

/// The contract of EIP-2935.
inline constexpr Address HistoryStorageAddress =
    HexToAddress("0x0aae40965e6800cd9b1f4b05ff21581047e3f91e");

inline Bytes HistoryStorageCode() {
  return FromHex(
      "3373fffffffffffffffffffffffffffffffffffffffe1460575767ffffffffffffffff5f3511605357600143035f"
      "3511604b575f35612000014311604b57611fff5f3516545f5260205ff35b5f5f5260205ff35b5f5ffd5b5f35611f"
      "ff60014303165500");
}

}  // namespace cv::chain
