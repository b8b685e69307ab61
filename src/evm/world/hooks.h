#pragma once

#include <functional>
#include <optional>
#include <span>

#include "base/address.h"
#include "base/hash.h"
#include "base/result.h"
#include "evm/world/code.h"

namespace cv::chain {

class Block;
struct ChainConfig;
struct GenesisAlloc;
struct Header;
struct Log;
struct Receipt;
class Transaction;
}  // namespace cv::chain

namespace cv::evm {

enum BalanceChangeReason : uint8_t {
  BalanceChangeUnspecified,
  BalanceIncreaseRewardMineUncle,
  BalanceIncreaseRewardMineBlock,
  BalanceIncreaseWithdrawal,
  BalanceIncreaseGenesisBalance,
  BalanceIncreaseRewardTransactionFee,
  BalanceDecreaseGasBuy,
  BalanceIncreaseGasReturn,
  BalanceIncreaseDaoContract,
  BalanceDecreaseDaoAccount,
  BalanceChangeTransfer,
  BalanceChangeTouchAccount,
  BalanceIncreaseSelfdestruct,
  BalanceDecreaseSelfdestruct,
  BalanceDecreaseSelfdestructBurn,  ///< Ether that reached an account after it self-destructed.
  BalanceMint = 200,
};

/// The reason's name; for `BalanceMint` and unknown values, "BalanceChangeReason(<number>)".
std::string ReasonName(BalanceChangeReason reason);

enum GasChangeReason : uint8_t {
  GasChangeUnspecified,
  GasChangeTxInitialBalance,
  GasChangeTxIntrinsicGas,
  GasChangeTxRefunds,
  GasChangeTxLeftOverReturned,
  GasChangeCallInitialBalance,
  GasChangeCallLeftOverReturned,
  GasChangeCallLeftOverRefunded,
  GasChangeCallContractCreation,
  GasChangeCallContractCreation2,
  GasChangeCallCodeStorage,
  GasChangeCallOpCode,
  GasChangeCallPrecompiledContract,
  GasChangeCallStorageColdAccess,
  GasChangeCallFailedExecution,
  GasChangeWitnessContractInit,
  GasChangeWitnessContractCreation,
  GasChangeWitnessCodeChunk,
  GasChangeWitnessContractCollisionCheck,
  GasChangeIgnored = 255,  ///< Never reported.
};

/// What a hook sees of the executing frame. The views last until the hook returns.
class OpContext {
 public:
  virtual cv::Address Address() const = 0;
  virtual ByteView CallInput() const = 0;
  virtual U256 CallValue() const = 0;
  virtual cv::Address Caller() const = 0;
  virtual ByteView ContractCode() const = 0;
  virtual ByteView MemoryData() const = 0;

  /// Bottom first.
  virtual std::span<const U256> StackData() const = 0;

 protected:
  ~OpContext() = default;
};

/// What a hook may read of the state: the tracing view. Each operation means what the one of the
/// same name in the EVM's state interface (`StateDB`) does.
class StateView {
 public:
  virtual bool Exist(const Address& address) = 0;
  virtual U256 GetBalance(const Address& address) = 0;
  virtual Code GetCode(const Address& address) = 0;
  virtual uint64_t GetNonce(const Address& address) = 0;
  virtual uint64_t GetRefund() const = 0;
  virtual Hash GetState(const Address& address, const Hash& key) = 0;

 protected:
  ~StateView() = default;
};

/// The environment in which a transaction starts.
struct VMContext {
  Address Coinbase;
  BigInt BlockNumber;
  uint64_t Time = 0;
  std::optional<Hash> Random;
  BigInt GasPrice;
  const chain::ChainConfig* ChainConfig = nullptr;
  StateView* StateDB = nullptr;
};

struct BlockEvent {
  const chain::Block* Block = nullptr;
  BigInt TD;
  const chain::Header* Finalized = nullptr;
  const chain::Header* Safe = nullptr;
};

/// Callbacks that follow execution, each optional. They run inside the operation that reports
/// them. The EVM and the state database are each given their own record.
struct Hooks {
  std::function<void(const VMContext&, const chain::Transaction&, const Address& from)> OnTxStart;
  std::function<void(const chain::Receipt*, const Status&)> OnTxEnd;

  // Raised by the EVM. A frame's `kind` is the opcode that opened it; a static call has no value.
  std::function<void(int depth, uint8_t kind, const Address& from, const Address& to,
                     ByteView input, uint64_t gas, const std::optional<U256>& value)>
      OnEnter;
  std::function<void(int depth, ByteView output, uint64_t gas_used, const Status&, bool reverted)>
      OnExit;
  std::function<void(uint64_t pc, uint8_t op, uint64_t gas, uint64_t cost, const OpContext&,
                     ByteView return_data, int depth, const Status&)>
      OnOpcode;
  std::function<void(uint64_t pc, uint8_t op, uint64_t gas, uint64_t cost, const OpContext&,
                     int depth, const Error&)>
      OnFault;
  std::function<void(uint64_t old_gas, uint64_t new_gas, GasChangeReason)> OnGasChange;

  // For a caller that processes a chain.
  std::function<void(const chain::ChainConfig&)> OnBlockchainInit;
  std::function<void()> OnClose;
  std::function<void(const BlockEvent&)> OnBlockStart;
  std::function<void(const Status&)> OnBlockEnd;
  std::function<void(const BlockEvent&)> OnSkippedBlock;
  std::function<void(const chain::Block&, const chain::GenesisAlloc&)> OnGenesisBlock;
  std::function<void()> OnSystemCallStart;
  std::function<void()> OnSystemCallEnd;

  // Raised by the state database, but not when it reverts.
  std::function<void(const Address&, const U256& previous, const U256& next, BalanceChangeReason)>
      OnBalanceChange;
  std::function<void(const Address&, uint64_t previous, uint64_t next)> OnNonceChange;
  /// The previous code is not loaded for this: it is always passed empty.
  std::function<void(const Address&, const Hash& previous_hash, ByteView previous_code,
                     const Hash& hash, ByteView code)>
      OnCodeChange;
  std::function<void(const Address&, const Hash& slot, const Hash& previous, const Hash& next)>
      OnStorageChange;
  std::function<void(const chain::Log&)> OnLog;
};

}  // namespace cv::evm
