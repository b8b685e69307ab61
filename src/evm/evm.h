#pragma once

#include <atomic>
#include <memory>

#include "chain/config.h"
#include "evm/context.h"
#include "evm/contract.h"
#include "evm/opcodes.h"
#include "evm/world/state_db.h"

namespace cv::evm {

class Interpreter;
struct Frame;

/// Runs calls and creations on a state, under the rules of the block that it was made for. One
/// thread uses it; only `Cancel` may come from another.
///
/// A call or creation that fails is undone, and keeps its gas only if it reverted or was refused
/// before it began. Where the state can no longer undo it, because a hook or a precompiled contract
/// has finalised or replaced the state since, or the state refused a change that the gas rules
/// asked for, the top-level call does not succeed either.
class EVM {
 public:
  /// The state and the chain configuration are borrowed. Extra EIPs that cannot be activated are
  /// logged and dropped from `Config`.
  EVM(BlockContext block, evm::TxContext tx, evm::StateDB& state,
      const chain::ChainConfig& chain_config, evm::Config config = {});
  ~EVM();

  CallResult Call(const Address& caller, const Address& to, ByteView input, uint64_t gas,
                  const U256& value);

  /// Runs the code of `to` in the caller's account.
  CallResult CallCode(const Address& caller, const Address& to, ByteView input, uint64_t gas,
                      const U256& value);

  /// Runs the code of `to` with the account, the caller and the value of the calling frame. A
  /// `CallerOverride` changes only what `OnEnter` hears.
  CallResult DelegateCall(const Contract& caller, const Address& to, ByteView input, uint64_t gas);

  /// A call in which, however deep, nothing may change the state.
  CallResult StaticCall(const Address& caller, const Address& to, ByteView input, uint64_t gas);

  CreateResult Create(const Address& caller, ByteView init_code, uint64_t gas, const U256& value);
  CreateResult Create2(const Address& caller, ByteView init_code, uint64_t gas, const U256& value,
                       const U256& salt);

  /// From now on every jump ends its frame as STOP would.
  void Cancel() { abort_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return abort_.load(std::memory_order_relaxed); }

  /// Moves on to another transaction, or another state. Under verkle rules it begins with no
  /// access events.
  void Reset(evm::TxContext tx, evm::StateDB& state);

  /// The set is borrowed.
  void SetPrecompiles(const PrecompiledContracts& precompiles) { precompiles_ = &precompiles; }

  /// The contract that answers at `address`, after `PrecompileOverrides`, or null.
  const PrecompiledContract* Precompile(const Address& address) const;

  /// Makes the present top-level call fail with `error` if it would succeed otherwise: for a
  /// failure of the state that the frame which met it cannot make good. The first one counts.
  void FailTopLevelCall(Error error);

  /// Those of `TxContext`, which gets some if it has none.
  evm::AccessEvents& AccessEvents();

  evm::StateDB& StateDB() const { return *state_; }
  const chain::ChainConfig& ChainConfig() const { return chain_config_; }
  const chain::Rules& Rules() const { return rules_; }
  evm::Interpreter& Interpreter() const { return *interpreter_; }
  VMContext GetVMContext() const;

  // These may change at any time, even while frames run; the rules stay as they were.
  BlockContext Context;
  evm::TxContext TxContext;
  evm::Config Config;

 private:
  /// Makes a call of any kind; `from` is what hooks hear.
  CallResult Send(OpCode kind, const Address& from, Contract&& contract, uint64_t gas);
  CreateResult Deploy(OpCode kind, Contract&& contract, uint64_t gas);

  Outcome RunCall(OpCode kind, Frame& frame);
  Status ClaimAddress(Frame& frame);
  Result<Revision> OpenAccount(Frame& frame);
  Outcome RunCreation(Frame& frame, const Revision& snapshot);
  Status StoreCode(Frame& frame, ByteView code);
  bool PayForCode(Frame& frame, uint64_t size);

  Address CallerOf(const Address& caller) const;
  void Begin(OpCode kind, const Address& from, ByteView input, const Frame& frame) const;
  void End(uint64_t start_gas, CallResult& result);
  void Undo(Frame& frame, const Revision& snapshot, const Outcome& failure);

  evm::StateDB* state_;
  const chain::ChainConfig& chain_config_;
  const chain::Rules rules_;
  const PrecompiledContracts* precompiles_;
  std::unique_ptr<evm::Interpreter> interpreter_;
  std::atomic<bool> abort_ = false;

  /// Why the state failed a frame of the present top-level call, such as a revert that it refused.
  std::optional<Error> state_failure_;
};

/// Whether a call or creation counts as failed. Before Homestead, one that only could not pay for
/// storing its code does not.
inline bool IsUndone(const Outcome& outcome, const chain::Rules& rules) {
  return !outcome.Status && (rules.IsHomestead || !outcome.FailedWith(ErrCodeStoreOutOfGas));
}

}  // namespace cv::evm
