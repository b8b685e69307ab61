/*
 * Runs calls and contract creations as frames over a shared state. The call variants differ only
 * in the Contract they fill in and then share one path: report the start, check, take a snapshot,
 * run a precompile or the account's code, undo on failure, report the end. Creations take a
 * similar path, but first claim the address, outside the snapshot, and afterwards store what the
 * init code returned. Gas lives in the frame while it runs and is read back once it ends. A
 * failure of the state itself is kept aside until the outermost call ends.
 */
#include "evm/evm.h"

#include "base/keccak.h"
#include "chain/hashes.h"
#include "crypto/contract_address.h"
#include "evm/interpreter/interpreter.h"
#include "evm/limits.h"
#include "evm/load_code.h"
#include "evm/precompiles/sets.h"
#include "evm/world/access_events.h"

namespace cv::evm {
namespace {

constexpr uint64_t kCreateDataGas = 200;

/// Code may not begin with it since EIP-3541.
constexpr uint8_t kReservedFirstByte = 0xef;

/// A verkle account's storage root is always zero, so zero means no storage here, not a fault.
bool IsOccupied(StateDB& state, const Address& address) {
  if (!state.Exist(address)) {
    return false;
  }
  const Hash storage_root = state.GetStorageRoot(address);
  // An account that exists with nothing but a balance is not occupied, so sending coins to an
  // address in advance doesn't block a later creation there.
  return state.GetNonce(address) != 0 || state.GetCodeHash(address) != chain::EmptyCodeHash ||
         (!storage_root.IsZero() && storage_root != chain::EmptyRootHash);
}

/// A frame that cannot pay for its witness loses all its gas, unheard by any tracer.
Status PayForWitness(Frame& frame, uint64_t price, GasChangeReason reason) {
  if (!frame.UseGas(price, reason)) {
    frame.Gas = 0;
    return ErrOutOfGas;
  }
  return {};
}

Outcome RunPrecompile(const PrecompiledContract& precompile, Frame& frame) {
  CallResult result =
      RunPrecompiledContract(precompile, frame.Contract.Input, frame.Gas, frame.EVM.Config.Tracer);
  // Send reads the gas that is left from the frame, so what the precompile didn't use must be put
  // back there.
  frame.Gas = result.GasLeft;
  return result;
}

Outcome RunAccountCode(Frame& frame) {
  Contract& contract = frame.Contract;
  // Code comes from CodeAddr while the frame acts for Address; the two differ for CALLCODE and
  // DELEGATECALL. It is loaded only here, so a call that a precompile answers never reads it.
  contract.Code = LoadCode(frame.EVM.StateDB(), contract.CodeAddr);
  contract.CodeHash = frame.EVM.StateDB().GetCodeHash(contract.CodeAddr);
  return frame.EVM.Interpreter().Run(frame);
}

Contract Deployment(const Address& creator, const Address& address, ByteView init_code,
                    const Hash& hash, const U256& value) {
  // The init code is copied, so the frame doesn't depend on the caller's buffer while it runs.
  // Input stays empty, since init code gets its arguments as part of the code.
  return {.CallerAddress = creator,
          .Address = address,
          .CodeAddr = address,
          .Code = Code(CopyBytes(init_code)),
          .CodeHash = hash,
          .Value = value,
          .IsDeployment = true};
}

}  // namespace

// Members are built in the order in which the class declares them: rules_ needs Context, and
// precompiles_ and interpreter_ need rules_. The state is held by pointer, so it must outlive its
// use here.
EVM::EVM(BlockContext block, evm::TxContext tx, evm::StateDB& state,
         const chain::ChainConfig& chain_config, evm::Config config)
    : Context(std::move(block)),
      TxContext(std::move(tx)),
      Config(std::move(config)),
      state_(&state),
      chain_config_(chain_config),
      rules_(chain_config.Rules(Context.BlockNumber, Context.Random.has_value(), Context.Time)),
      precompiles_(&ActivePrecompiledContracts(rules_)),
      interpreter_(std::make_unique<evm::Interpreter>(rules_, Config.ExtraEips)) {}

EVM::~EVM() = default;

void EVM::Reset(evm::TxContext tx, evm::StateDB& state) {
  TxContext = std::move(tx);
  state_ = &state;
  // The block, the configuration and the rules stay. Under EIP-4762 each transaction starts with a
  // new witness record, which replaces any that tx brought.
  if (rules_.IsEIP4762) {
    TxContext.AccessEvents = std::make_shared<evm::AccessEvents>();
  }
}

evm::AccessEvents& EVM::AccessEvents() {
  if (!TxContext.AccessEvents) {
    TxContext.AccessEvents = std::make_shared<evm::AccessEvents>();
  }
  return *TxContext.AccessEvents;
}

VMContext EVM::GetVMContext() const {
  return {.Coinbase = Context.Coinbase,
          .BlockNumber = Context.BlockNumber,
          .Time = Context.Time,
          .Random = Context.Random,
          .GasPrice = TxContext.GasPrice,
          .ChainConfig = &chain_config_,
          .StateDB = state_};
}

const PrecompiledContract* EVM::Precompile(const Address& address) const {
  const auto found = precompiles_->find(address);
  const PrecompiledContract* own = found != precompiles_->end() ? found->second : nullptr;
  // The override is asked even when the fork has no precompile at the address, and its answer is
  // final: null turns the fork's own one off.
  return Config.PrecompileOverrides ? Config.PrecompileOverrides(rules_, own, address) : own;
}

CallResult EVM::Call(const Address& caller, const Address& to, ByteView input, uint64_t gas,
                     const U256& value) {
  const Address from = CallerOf(caller);
  return Send(
      CALL, from,
      {.CallerAddress = from, .Address = to, .CodeAddr = to, .Input = input, .Value = value}, gas);
}

CallResult EVM::CallCode(const Address& caller, const Address& to, ByteView input, uint64_t gas,
                         const U256& value) {
  const Address from = CallerOf(caller);
  // The caller's account is both payer and Address, so the code of `to` works on the caller's own
  // storage.
  return Send(
      CALLCODE, from,
      {.CallerAddress = from, .Address = from, .CodeAddr = to, .Input = input, .Value = value},
      gas);
}

CallResult EVM::DelegateCall(const Contract& caller, const Address& to, ByteView input,
                             uint64_t gas) {
  // The caller and value of the running frame are passed on unchanged, so the code sees the same
  // sender and value as its parent. CallerOf affects only what the tracer is told here.
  return Send(DELEGATECALL, CallerOf(caller.Address),
              {.CallerAddress = caller.CallerAddress,
               .Address = caller.Address,
               .CodeAddr = to,
               .Input = input,
               .Value = caller.Value},
              gas);
}

CallResult EVM::StaticCall(const Address& caller, const Address& to, ByteView input, uint64_t gas) {
  const Address from = CallerOf(caller);
  return Send(STATICCALL, from,
              {.CallerAddress = from, .Address = to, .CodeAddr = to, .Input = input}, gas);
}

CreateResult EVM::Create(const Address& caller, ByteView init_code, uint64_t gas,
                         const U256& value) {
  const Address from = CallerOf(caller);
  // The address comes from the nonce before ClaimAddress raises it, so it must be worked out
  // before Deploy.
  const Address address = crypto::CreateAddress(from, state_->GetNonce(from));
  return Deploy(CREATE, Deployment(from, address, init_code, {}, value), gas);
}

CreateResult EVM::Create2(const Address& caller, ByteView init_code, uint64_t gas,
                          const U256& value, const U256& salt) {
  const Address from = CallerOf(caller);
  const Hash hash = Keccak256(init_code);
  // No nonce goes into this address: the same sender, salt and init code give the same one again,
  // and IsOccupied decides whether it is free.
  const Address address = crypto::CreateAddress2(from, U256ToHash(salt), hash);
  return Deploy(CREATE2, Deployment(from, address, init_code, hash, value), gas);
}

CallResult EVM::Send(OpCode kind, const Address& from, Contract&& contract, uint64_t gas) {
  Frame frame(*this, std::move(contract), gas);
  frame.ReadOnly = kind == STATICCALL;

  Begin(kind, from, frame.Contract.Input, frame);
  // A braced list is evaluated from left to right, so frame.Gas is read after the call has run.
  // Plain function arguments would not promise that order.
  CallResult result = {RunCall(kind, frame), frame.Gas};
  End(gas, result);
  return result;
}

Outcome EVM::RunCall(OpCode kind, Frame& frame) {
  Contract& contract = frame.Contract;
  const Address& to = contract.CodeAddr;
  // CALLCODE moves no coins, as payer and receiver are the same account, but the caller must still
  // own the value.
  const bool pays = kind == CALLCODE || (kind == CALL && !contract.Value.IsZero());
  // A depth equal to the limit still runs. This check and the next return before anything is
  // changed or charged, so the caller gets all the gas back.
  if (interpreter_->Depth() > kMaxCallDepth) {
    return ErrDepth;
  }
  if (pays && !Context.CanTransfer(*state_, contract.CallerAddress, contract.Value)) {
    return ErrInsufficientBalance;
  }

  // Taken before the account is created and the value moved, so that Undo takes back both.
  const Revision snapshot = state_->Snapshot();
  const PrecompiledContract* precompile = Precompile(to);
  if (kind == CALL) {
    if (!state_->Exist(to)) {
      if (!precompile && rules_.IsEIP4762) {
        const uint64_t proof_of_absence = AccessEvents().AddAccount(to, Access::kRead);
        // Returning past Undo is enough here, because this call has not yet changed the state and
        // PayForWitness has already taken the gas.
        CV_TRY(PayForWitness(frame, proof_of_absence, GasChangeIgnored));
      }
      // From EIP-158 on, a call without value to a missing account succeeds at once and must not
      // leave an empty account behind.
      if (!precompile && rules_.IsEIP158 && !pays) {
        return {};
      }
      state_->CreateAccount(to);
    }
    Context.Transfer(*state_, contract.CallerAddress, to, contract.Value);
  } else if (kind == STATICCALL) {
    // Adding zero leaves the balance as it is but marks the account as touched, as a CALL without
    // value does through its transfer.
    state_->AddBalance(to, 0, BalanceChangeTouchAccount);
  }

  Outcome outcome = precompile ? RunPrecompile(*precompile, frame) : RunAccountCode(frame);
  if (!outcome.Status) {
    Undo(frame, snapshot, outcome);
  }
  return outcome;
}

CreateResult EVM::Deploy(OpCode kind, Contract&& contract, uint64_t gas) {
  Frame frame(*this, std::move(contract), gas);

  Begin(kind, frame.Contract.CallerAddress, frame.Contract.Code, frame);
  const Result<Revision> opened = OpenAccount(frame);
  // The address is given whenever the account was opened, even if the init code then fails, so
  // callers must look at the status and not at the address. As in Send, the gas is read last.
  CreateResult result = {{opened ? RunCreation(frame, *opened) : opened.error(), frame.Gas},
                         opened ? frame.Contract.Address : Address()};
  End(gas, result);
  return result;
}

/// What this changes stays, even if the creation fails.
Status EVM::ClaimAddress(Frame& frame) {
  const Contract& contract = frame.Contract;
  if (interpreter_->Depth() > kMaxCallDepth) {
    return ErrDepth;
  }
  if (!Context.CanTransfer(*state_, contract.CallerAddress, contract.Value)) {
    return ErrInsufficientBalance;
  }
  const uint64_t nonce = state_->GetNonce(contract.CallerAddress);
  // One more would wrap to 0 and let the account derive old addresses again.
  if (nonce == UINT64_MAX) {
    return ErrNonceUintOverflow;
  }

  // Raised before OpenAccount takes its snapshot, so a failed creation still uses up the nonce and
  // the next CREATE gets another address.
  state_->SetNonce(contract.CallerAddress, nonce + 1);
  if (rules_.IsEIP4762) {
    CV_TRY(PayForWitness(frame, AccessEvents().ContractCreatePreCheckGas(contract.Address),
                         GasChangeWitnessContractCollisionCheck));
  }
  if (rules_.IsEIP2929) {
    // Also ahead of the snapshot: the address stays warm when the creation fails.
    state_->AddAddressToAccessList(contract.Address);
  }
  if (IsOccupied(*state_, contract.Address)) {
    frame.BurnGas();
    return ErrContractAddressCollision;
  }
  return {};
}

/// Gives the state from before the account was made. Its own failure is not undone.
Result<Revision> EVM::OpenAccount(Frame& frame) {
  CV_TRY(ClaimAddress(frame));

  const Contract& contract = frame.Contract;
  const Revision snapshot = state_->Snapshot();
  if (!state_->Exist(contract.Address)) {
    state_->CreateAccount(contract.Address);
  }
  state_->CreateContract(contract.Address);
  if (rules_.IsEIP158) {
    // A nonce of 1 makes IsOccupied true for the new contract even while it has no code, as during
    // its init code.
    state_->SetNonce(contract.Address, 1);
  }
  if (rules_.IsEIP4762) {
    CV_TRY(PayForWitness(frame, AccessEvents().ContractCreateInitGas(contract.Address),
                         GasChangeWitnessContractInit));
  }
  return snapshot;
}

Outcome EVM::RunCreation(Frame& frame, const Revision& snapshot) {
  const Contract& contract = frame.Contract;
  Context.Transfer(*state_, contract.CallerAddress, contract.Address, contract.Value);

  Outcome outcome = interpreter_->Run(frame);
  if (outcome.Status) {
    // The output of init code is the code to keep. Storing it can still fail a creation that ran
    // well, and the check below then sees that failure.
    outcome.Status = StoreCode(frame, outcome.Output);
  }
  if (IsUndone(outcome, rules_)) {
    Undo(frame, snapshot, outcome);
  }
  return outcome;
}

// SetCode comes last, so code that is too long, begins with the reserved byte or can't be paid for
// is never stored.
Status EVM::StoreCode(Frame& frame, ByteView code) {
  if (rules_.IsEIP158 && code.size() > kMaxCodeSize && !Config.NoMaxCodeSize) {
    return MaxCodeSizeExceeded(code.size());
  }
  if (rules_.IsLondon && !code.empty() && code[0] == kReservedFirstByte) {
    return ErrInvalidCode;
  }
  if (!PayForCode(frame, code.size())) {
    return ErrCodeStoreOutOfGas;
  }
  state_->SetCode(frame.Contract.Address, code);
  return {};
}

bool EVM::PayForCode(Frame& frame, uint64_t size) {
  if (!rules_.IsEIP4762) {
    // Code of 1,000 bytes costs 200,000 gas.
    return frame.UseGas(size * kCreateDataGas, GasChangeCallCodeStorage);
  }
  const uint64_t price =
      AccessEvents().CodeChunksRangeGas(frame.Contract.Address, 0, size, size, Access::kWrite);
  return size == 0 || frame.UseGas(price, GasChangeWitnessCodeChunk);
}

void EVM::FailTopLevelCall(Error error) {
  // Only the first failure is kept, as later ones may merely follow from it. End hands it over.
  if (!state_failure_) {
    state_failure_ = std::move(error);
  }
}

Address EVM::CallerOf(const Address& caller) const {
  return Config.CallerOverride ? Config.CallerOverride(caller) : caller;
}

void EVM::Undo(Frame& frame, const Revision& snapshot, const Outcome& failure) {
  if (const Status reverted = state_->RevertToSnapshot(snapshot); !reverted) {
    FailTopLevelCall(reverted.error());
  }
  // A revert returns the unused gas, while other failures take it all: of 100 gas with 30 used, a
  // revert gives back 70 and an invalid jump 0.
  if (!failure.FailedWith(ErrExecutionReverted)) {
    frame.BurnGas();
  }
}

void EVM::Begin(OpCode kind, const Address& from, ByteView input, const Frame& frame) const {
  if (Config.Tracer && Config.Tracer->OnEnter) {
    const auto value = kind == STATICCALL ? std::nullopt : std::optional(frame.Contract.Value);
    Config.Tracer->OnEnter(interpreter_->Depth(), kind, from, frame.Contract.CodeAddr, input,
                           frame.Gas, value);
  }
  ReportGasChange(*this, 0, frame.Gas, GasChangeCallInitialBalance);
}

void EVM::End(uint64_t start_gas, CallResult& result) {
  const int depth = interpreter_->Depth();
  if (result.GasLeft != 0) {
    ReportGasChange(*this, result.GasLeft, 0, GasChangeCallLeftOverReturned);
  }
  if (Config.Tracer && Config.Tracer->OnExit) {
    Config.Tracer->OnExit(depth, result.Output, start_gas - result.GasLeft,
                          result.Status.map_error(VMErrorFromErr), IsUndone(result, rules_));
  }

  // Only the outermost call reports a failed state, after the hooks have run. The exchange empties
  // the slot for the next call, and a call that failed by itself keeps its own error.
  if (depth == 0) {
    const std::optional<Error> failure = std::exchange(state_failure_, std::nullopt);
    if (failure && result.Status) {
      result.Status = *failure;
    }
  }
}

}  // namespace cv::evm
