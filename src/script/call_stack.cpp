/*
 * Reacts to the EVM's hooks to keep a stack of the running frames, innermost last. An instruction
 * deeper than the top frame pushes a frame; the exit hook pops it, adds up its gas and closes the
 * pranked call that the caller had outstanding. The exit hook also logs reverts and follows a
 * creation that failed for too much code, so that the host can later ask why a call reverted
 * without data. Faults, storage changes and events only go to the host's log.
 */
#include "script/call_stack.h"

#include "chain/log.h"
#include "codec/abi/revert.h"
#include "evm/contract.h"
#include "evm/errors.h"
#include "evm/limits.h"
#include "evm/opcodes.h"
#include "evm/scope_context.h"
#include "script/host.h"

namespace cv::script {
namespace {

void LogEvent(log::Logger logger, const chain::Log& event) {
  for (size_t i = 0; i < event.Topics.size(); ++i) {
    logger = logger.With(fmt::format("topic{}", i), event.Topics[i]);
  }
  logger.Debug("log event", "data", event.Data);
}

}  // namespace

// The hooks hold `this` and the host by reference, so both must stay in place for as long as the
// EVM may call them.
CallStack::CallStack(Host& host) : host_(host) {
  hooks_.OnOpcode = [this](uint64_t pc, uint8_t op, uint64_t, uint64_t, const evm::OpContext& scope,
                           ByteView, int depth, const Status&) { OnOpcode(pc, op, scope, depth); };

  hooks_.OnEnter = [this](int, uint8_t kind, const Address& from, const Address& to, ByteView input,
                          uint64_t, const std::optional<U256>& value) {
    OnEnter(kind, from, to, input, value);
  };

  hooks_.OnExit = [this](int depth, ByteView output, uint64_t gas_used, const Status& status,
                         bool reverted) {
    // Both steps before `OnExit` read the ended frame from the top of `frames_`, so they must run
    // before it is popped.
    if (reverted) {
      LogRevert(depth, output, status);
    }
    FollowOversizedCode(depth, output, status);
    OnExit(depth, gas_used, status);
  };

  hooks_.OnFault = [&host](uint64_t, uint8_t, uint64_t, uint64_t, const evm::OpContext& scope,
                           int depth, const Error& error) {
    host.Logger().Warn("Fault", "addr", scope.Address(), "err", error, "depth", depth);
  };

  hooks_.OnStorageChange = [&host](const Address& address, const Hash& slot, const Hash& previous,
                                   const Hash& next) {
    host.Logger().Debug("storage change", "addr", address, "slot", slot, "prev_value", previous,
                        "new_value", next);
  };

  hooks_.OnLog = [&host](const chain::Log& event) { LogEvent(host.Logger(), event); };
}

Address CallStack::MsgSender() const {
  return frames_.empty() ? Address() : frames_.back().Contract->CallerAddress;
}

Address CallStack::SelfAddress() const {
  return frames_.empty() ? Address() : frames_.back().Contract->Address;
}

void CallStack::OnOpcode(uint64_t pc, uint8_t op, const evm::OpContext& scope, int depth) {
  // A frame starts at its first instruction, so a call that runs no code never gets one.
  if (frames_.empty() || frames_.back().Depth < depth) {
    frames_.push_back({.Depth = depth, .Contract = &evm::ScopeContext::Of(scope).Contract});
  }
  CallFrame& frame = frames_.back();

  if (op == evm::JUMPDEST) {
    if (frame.LastJumps.size() == CallFrame::kMaxJumps) {
      frame.LastJumps.erase(frame.LastJumps.begin());
    }
    // `LastPC` is not updated yet, so it still names the instruction before this one: the jump, or
    // whatever ran on into the JUMPDEST.
    frame.LastJumps.push_back(frame.LastPC);
  } else if (op == evm::CREATE) {
    // The chain puts the contract at the address of the nonce that its transaction takes, which
    // the sender must hold before the EVM reads it.
    AskNonceOfCreate(frame, scope);
  } else if (op == evm::CREATE2) {
    // The hook also hears of an instruction that is about to fail for want of operands.
    constexpr size_t kOperands = 4;
    // The top of the stack is at the end of the span. From the top come value, offset, size and
    // salt, so the salt is the first of the last four.
    if (const std::span<const U256> stack = scope.StackData(); stack.size() >= kOperands) {
      frame.LastCreate2Salt = U256ToHash(stack.last(kOperands).front());
    }
  }

  frame.LastOp = op;
  frame.LastPC = pc;
}

void CallStack::OnExit(int depth, uint64_t gas_used, const Status& status) {
  if (frames_.empty()) {
    return;
  }

  frames_.back().GasUsed += gas_used;
  // With a top frame of depth 2, an exit at depth 1 ends that frame. An exit at depth 2 is that of
  // a call it made that ran no code, whose gas stays added to the caller.
  const bool ran_code = frames_.back().Depth > depth;
  if (ran_code) {
    gas_used = frames_.back().GasUsed;
    frames_.pop_back();
  }

  // After a pop the top is the caller, which holds the `Outgoing` call that has now ended.
  if (!frames_.empty() && frames_.back().Outgoing) {
    EndPrankedCall(frames_.back(), ran_code, gas_used, status);
  }
}

void CallStack::FollowOversizedCode(int depth, ByteView output, const Status& status) {
  const auto* oversized = status ? nullptr : status.error().As<evm::CodeSizeExceeded>();
  if (oversized != nullptr && !frames_.empty() && frames_.back().Depth > depth) {
    const evm::Contract& created = *frames_.back().Contract;
    oversized_ = {
        .Contract = created.Address,
        .ThroughDeployer = created.CallerAddress == DeterministicDeployerAddress,
        .Size = oversized->Size,
        .Depth = depth,
    };
    return;
  }
  // A frame that ran after the creation, or one that says something of its own, leaves it behind.
  if (oversized_ && depth < oversized_->Depth && !status &&
      status.error().Is(evm::ErrExecutionReverted) && output.empty()) {
    // If the creation ended at depth 2, silent reverts at 1 and then 0 keep the record, while
    // another exit at 2 fails the test and clears it.
    oversized_->Depth = depth;
    return;
  }
  oversized_.reset();
}

std::optional<Error> CallStack::TakeSilentRevertCause(std::string_view chain) {
  // Taking the record clears it, so one creation never explains two reverts.
  const std::optional<OversizedCode> oversized = std::exchange(oversized_, std::nullopt);
  if (!oversized) {
    return std::nullopt;
  }
  return Error(
      fmt::format("the constructor of {}{} gives {} bytes of code, over the {} bytes that {} takes "
                  "for one contract",
                  oversized->Contract,
                  oversized->ThroughDeployer ? " (through the deterministic deployer)" : "",
                  oversized->Size, evm::kMaxCodeSize, chain),
      {evm::ErrExecutionReverted});
}

void CallStack::LogRevert(int depth, ByteView output, const Status& status) const {
  host_.LogCallStack();

  const log::Logger logger = host_.Logger().With("addr", SelfAddress(), "err", status);
  if (const Result<std::string> reason = host_.Bundle()->Unpack(output)) {
    logger.Warn("Revert", "revertMsg", *reason, "depth", depth);
  } else {
    logger.Warn("Revert", "revertData", output, "depth", depth);
  }
}

}  // namespace cv::script
