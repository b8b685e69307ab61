#pragma once

#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/address.h"
#include "chain/verkle/layout.h"

namespace cv::evm {

inline constexpr uint64_t WitnessBranchReadCost = 1900;
inline constexpr uint64_t WitnessChunkReadCost = 200;
inline constexpr uint64_t WitnessBranchWriteCost = 3000;
inline constexpr uint64_t WitnessChunkWriteCost = 500;
inline constexpr uint64_t WitnessChunkFillCost = 6200;  ///< Never charged: fills are not tracked.

enum class Access : uint8_t { kRead, kWrite };

/// The stems (branches) and leaves (chunks) of a verkle tree that a transaction has touched. Each
/// operation records its touches and gives their price under EIP-4762, which is nothing for what
/// was touched in that way before. A write includes a read.
class AccessEvents {
 public:
  uint64_t BasicDataGas(const Address& address, Access access);
  uint64_t CodeHashGas(const Address& address, Access access);
  uint64_t SlotGas(const Address& address, const Hash& slot, Access access);

  /// The chunks of `size` bytes from `start`, as far as they lie within the code.
  uint64_t CodeChunksRangeGas(const Address& address, uint64_t start, uint64_t size,
                              uint64_t code_length, Access access);

  /// The basic data and the code hash.
  uint64_t AddAccount(const Address& address, Access access);

  uint64_t MessageCallGas(const Address& destination);
  uint64_t ValueTransferGas(const Address& caller, const Address& target);
  uint64_t ContractCreatePreCheckGas(const Address& address);
  uint64_t ContractCreateInitGas(const Address& address);

  // A transaction's base price covers these.
  void AddTxOrigin(const Address& origin);
  void AddTxDestination(const Address& address, bool sends_value);

  void Merge(const AccessEvents& other);

  /// The touched leaves, in no order.
  std::vector<std::pair<Address, chain::verkle::LeafPosition>> Leaves() const;

 private:
  using BranchKey = std::pair<Address, Hash>;  ///< With the tree index.
  using ChunkKey = std::pair<BranchKey, uint8_t>;

  uint64_t Touch(const Address& address, const chain::verkle::LeafPosition& leaf, Access access);

  absl::flat_hash_map<BranchKey, Access> branches_;
  absl::flat_hash_map<ChunkKey, Access> chunks_;
};

}  // namespace cv::evm
