/*
 * Prices accesses to the leaves of a verkle tree and remembers them, so that a repeat costs
 * nothing. The public operations turn an address and a kind of data into a leaf position; Touch
 * splits that into a branch and a chunk and has Record price both. Pricing and recording are one
 * step, so asking for a price changes what later calls cost. The methods for a transaction's
 * origin and destination want only that effect and drop the price.
 */
#include "evm/world/access_events.h"

#include <ranges>

namespace cv::evm {
namespace {

namespace verkle = chain::verkle;

struct Prices {
  uint64_t Read = 0;
  uint64_t Write = 0;
};

/// Notes an access, and gives the price of what is new about it.
template <class Key>
uint64_t Record(absl::flat_hash_map<Key, Access>& seen, const Key& key, Access access,
                Prices prices = {}) {
  // An existing entry stays as it is, so a later read never lowers a write.
  const auto [entry, first_read] = seen.try_emplace(key, Access::kRead);
  // The exchange runs for writes only, and the old value tells whether this one is new. A first
  // access that writes pays for both: 1900 + 3000 for a branch.
  const bool first_write =
      access == Access::kWrite && std::exchange(entry->second, access) != access;
  return (first_read ? prices.Read : 0) + (first_write ? prices.Write : 0);
}

}  // namespace

uint64_t AccessEvents::Touch(const Address& address, const verkle::LeafPosition& leaf,
                             Access access) {
  const BranchKey branch(address, U256ToHash(leaf.TreeIndex));
  const ChunkKey chunk(branch, leaf.SubIndex);
  return Record(branches_, branch, access, {WitnessBranchReadCost, WitnessBranchWriteCost}) +
         Record(chunks_, chunk, access, {WitnessChunkReadCost, WitnessChunkWriteCost});
}

uint64_t AccessEvents::BasicDataGas(const Address& address, Access access) {
  return Touch(address, {.SubIndex = verkle::BasicDataLeafKey}, access);
}

uint64_t AccessEvents::CodeHashGas(const Address& address, Access access) {
  return Touch(address, {.SubIndex = verkle::CodeHashLeafKey}, access);
}

uint64_t AccessEvents::SlotGas(const Address& address, const Hash& slot, Access access) {
  return Touch(address, verkle::StorageIndex(slot), access);
}

uint64_t AccessEvents::CodeChunksRangeGas(const Address& address, uint64_t start, uint64_t size,
                                          uint64_t code_length, Access access) {
  // A start beyond the code would make the subtraction below wrap.
  if ((code_length == 0 && size == 0) || start > code_length) {
    return 0;
  }
  // Clamping to what is left also keeps the sum from overflowing. With 31 bytes to a chunk, start
  // 40, size 100 and length 70 give end 70 and touch chunks 1 and 2.
  const uint64_t end = start + std::min(size, code_length - start);
  const uint64_t last_chunk = (end > 0 ? end - 1 : 0) / verkle::kCodeBytesPerChunk;

  uint64_t gas = 0;
  for (uint64_t chunk = start / verkle::kCodeBytesPerChunk; chunk <= last_chunk; ++chunk) {
    gas += Touch(address, verkle::CodeChunkIndex(chunk), access);
  }
  return gas;
}

uint64_t AccessEvents::AddAccount(const Address& address, Access access) {
  // Both leaves share a branch, so a first read costs 1900 + 2 * 200 = 2300.
  return BasicDataGas(address, access) + CodeHashGas(address, access);
}

uint64_t AccessEvents::MessageCallGas(const Address& destination) {
  return BasicDataGas(destination, Access::kRead);
}

uint64_t AccessEvents::ValueTransferGas(const Address& caller, const Address& target) {
  // Where caller and target are the same account, the second touch is free.
  return BasicDataGas(caller, Access::kWrite) + BasicDataGas(target, Access::kWrite);
}

uint64_t AccessEvents::ContractCreatePreCheckGas(const Address& address) {
  return AddAccount(address, Access::kRead);
}

uint64_t AccessEvents::ContractCreateInitGas(const Address& address) {
  // If the account was read by the pre-check but not yet written, only the write part is due: 3000
  // + 2 * 500 = 4000.
  return AddAccount(address, Access::kWrite);
}

void AccessEvents::AddTxOrigin(const Address& origin) {
  BasicDataGas(origin, Access::kWrite);
  CodeHashGas(origin, Access::kRead);
}

void AccessEvents::AddTxDestination(const Address& address, bool sends_value) {
  BasicDataGas(address, sends_value ? Access::kWrite : Access::kRead);
  CodeHashGas(address, Access::kRead);
}

// Forms the union of both records at no price. A write on either side wins.
void AccessEvents::Merge(const AccessEvents& other) {
  for (const auto& [branch, access] : other.branches_) {
    Record(branches_, branch, access);
  }
  for (const auto& [chunk, access] : other.chunks_) {
    Record(chunks_, chunk, access);
  }
}

std::vector<std::pair<Address, verkle::LeafPosition>> AccessEvents::Leaves() const {
  std::vector<std::pair<Address, verkle::LeafPosition>> leaves;
  // The chunks are enough, since a chunk's key holds its branch.
  for (const auto& [branch, sub_index] : std::views::keys(chunks_)) {
    const auto& [address, tree_index] = branch;
    leaves.emplace_back(address, verkle::LeafPosition{tree_index.ToU256(), sub_index});
  }
  return leaves;
}

}  // namespace cv::evm
