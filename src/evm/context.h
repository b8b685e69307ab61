#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "chain/rollup_cost.h"
#include "evm/precompiles/contract.h"
#include "evm/transfer.h"
#include "evm/world/hooks.h"

namespace cv::chain {
struct Rules;
}  // namespace cv::chain

namespace cv::evm {

class AccessEvents;

/// The block in which code runs. Instructions read its big numbers modulo 2^256.
struct BlockContext {
  std::function<bool(StateDB&, const Address&, const U256&)> CanTransfer = evm::CanTransfer;
  std::function<void(StateDB&, const Address& from, const Address& to, const U256&)> Transfer =
      evm::Transfer;

  /// Asked only for the 256 blocks before this one. Without it, their hashes are zero.
  std::function<Hash(uint64_t number)> GetHash;

  /// Carried for callers.
  chain::L1CostFunc L1CostFunc;

  Address Coinbase;
  uint64_t GasLimit = 0;
  BigInt BlockNumber;
  uint64_t Time = 0;
  BigInt Difficulty;
  BigInt BaseFee;
  BigInt BlobBaseFee;
  std::optional<Hash> Random;  ///< Its presence marks the chain as merged.
};

struct TxContext {
  Address Origin;
  BigInt GasPrice;
  std::vector<Hash> BlobHashes;
  BigInt BlobFeeCap;
  std::shared_ptr<evm::AccessEvents> AccessEvents;  ///< For verkle rules. Null is an empty one.
};

struct Config {
  /// Borrowed, and may be null. Errors reach it with a `VMError`, frames as a `ScopeContext`.
  const Hooks* Tracer = nullptr;

  /// Lets `OnOpcode` and `OnGasChange` miss instructions that only compute, which makes tracing
  /// nearly free. They still hear of a frame's first and last instruction, and of all that call,
  /// create or touch the state.
  bool SparseTracing = false;

  bool NoBaseFee = false;  ///< Carried for callers.
  bool EnablePreimageRecording = false;
  std::vector<int> ExtraEips;            ///< Read at construction.
  bool StatelessSelfValidation = false;  ///< Carried for callers.

  /// Decides alone which contract answers at an address, given the fork's own. Null is none.
  std::function<const PrecompiledContract*(const chain::Rules&, const PrecompiledContract*,
                                           const Address&)>
      PrecompileOverrides;

  /// Lifts the limits on the size of code and init code.
  bool NoMaxCodeSize = false;

  /// Replaces the caller of every call and creation, before any hook hears of it.
  std::function<Address(const Address& caller)> CallerOverride;
};

}  // namespace cv::evm
