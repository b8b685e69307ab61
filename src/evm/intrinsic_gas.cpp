/*
 * Adds up the price of a transaction's base, data, init code and access list. The sum is kept in
 * 128 bits and compared with the 64-bit range once, at the end.
 */
#include "evm/intrinsic_gas.h"

#include "evm/instructions/gas.h"

namespace cv::evm {
namespace {

constexpr uint64_t kTxGas = 21000;
constexpr uint64_t kTxGasContractCreation = 53000;
constexpr uint64_t kTxDataZeroGas = 4;
constexpr uint64_t kTxDataNonZeroGasFrontier = 68;
constexpr uint64_t kTxDataNonZeroGasEIP2028 = 16;
constexpr uint64_t kTxAccessListAddressGas = 2400;
constexpr uint64_t kTxAccessListStorageKeyGas = 1900;

}  // namespace

Result<uint64_t> IntrinsicGas(ByteView data, std::span<const chain::AccessTuple> access_list,
                              const IntrinsicGasRules& rules) {
  // A creation before Homestead pays the price of a call.
  Uint128 total = rules.IsContractCreation && rules.IsHomestead ? kTxGasContractCreation : kTxGas;

  const Uint128 zeros = std::ranges::count(data, 0);
  total += zeros * kTxDataZeroGas;
  // With 40 zeros in 100 bytes, data costs 160 + 960 = 1120 under EIP-2028 and 160 + 4080 = 4240
  // before.
  total += (data.size() - zeros) *
           (rules.IsEIP2028 ? kTxDataNonZeroGasEIP2028 : kTxDataNonZeroGasFrontier);
  if (rules.IsContractCreation && rules.IsEIP3860) {
    total += ToWordSize(data.size()) * gas::kInitCodeWord;
  }

  // Repeated addresses and keys are charged again each time.
  for (const chain::AccessTuple& tuple : access_list) {
    total += kTxAccessListAddressGas + tuple.StorageKeys.size() * kTxAccessListStorageKeyGas;
  }

  if (total > UINT64_MAX) {
    return ErrIntrinsicGasOverflow;
  }
  return static_cast<uint64_t>(total);
}

}  // namespace cv::evm
