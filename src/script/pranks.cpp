// The part of `CallStack` that applies pranks and records broadcasts.

#include "evm/errors.h"
#include "evm/evm.h"
#include "evm/limits.h"
#include "script/call_stack.h"
#include "script/host.h"
#include "state/state_db.h"

namespace cv::script {
namespace {

/// Whether the EVM turned a call or creation down before it changed anything.
bool WasRefused(const Status& status) {
  // `EndPrankedCall` takes back the effects of a broadcast on these errors alone. Any other
  // failure, such as a revert, still counts as a sent transaction.
  return status.Is(evm::ErrDepth) || status.Is(evm::ErrInsufficientBalance) ||
         status.Is(evm::ErrNonceUintOverflow);
}

/// Who sends the transactions of a broadcasting frame.
Address Broadcaster(const CallFrame& frame) {
  // The frame must have a prank. Without a sender given, the contract that runs in the frame
  // sends.
  return frame.Prank->Sender.value_or(frame.Contract->Address);
}

/// The EVM moves the sender's nonce for a CREATE alone, but a chain does for every transaction.
bool HostMovesNonce(const Broadcast& record) { return record.Type != BroadcastType::kCreate; }

}  // namespace

// Tells of the innermost frame alone: a prank set in an outer frame doesn't show in the frames
// that it calls.
CallerMode CallStack::CallerMode() const {
  using enum script::CallerMode;

  if (frames_.empty() || !frames_.back().Prank) {
    return kNone;
  }
  const script::Prank& prank = *frames_.back().Prank;
  if (prank.Broadcast) {
    return prank.Repeat ? kRecurrentBroadcast : kBroadcast;
  }
  return prank.Repeat ? kRecurrentPrank : kPrank;
}

Status CallStack::Prank(const script::Prank& prank) {
  // Not an error: the prank is dropped with a warning, and the caller sees success.
  if (frames_.empty()) {
    host_.Logger().Warn("no call stack");
    return {};
  }

  std::optional<script::Prank>& active = frames_.back().Prank;
  if (active && active->Broadcast != prank.Broadcast) {
    return Errorf("you have an active {}; broadcasting and pranks are not compatible",
                  active->Broadcast ? "broadcast" : "prank");
  }

  host_.Logger().Debug(prank.Broadcast ? "starting broadcast" : "starting prank", "sender",
                       prank.Sender, "repeat", prank.Repeat);
  // A prank over a prank, or a broadcast over a broadcast, replaces the former with all its
  // settings.
  active = prank;
  return {};
}

Status CallStack::StopPrank(bool broadcast) {
  if (frames_.empty()) {
    return {};
  }

  std::optional<script::Prank>& active = frames_.back().Prank;
  if (!active || active->Broadcast != broadcast) {
    // Stopping a prank where none is active succeeds, and leaves an active broadcast running.
    // Stopping a broadcast that isn't there fails.
    return broadcast ? Errorf("no broadcast in progress to stop") : Status();
  }

  host_.Logger().Debug(broadcast ? "stopping broadcast" : "stopping prank");
  active.reset();
  return {};
}

// The EVM asks this through `CallerOverride`. Calls that come from `VMAddr` keep their caller,
// whatever prank is active.
Address CallStack::HandleCaller(const Address& caller) const {
  if (frames_.empty() || !frames_.back().Prank || caller == VMAddr) {
    return caller;
  }

  const CallFrame& frame = frames_.back();
  if (frame.Prank->Broadcast && frame.LastOp == evm::CREATE2 &&
      host_.Options().UseCreate2Deployer) {
    return DeterministicDeployerAddress;
  }
  return frame.Prank->Sender.value_or(caller);
}

void CallStack::OnEnter(uint8_t kind, const Address& from, const Address& to, ByteView input,
                        const std::optional<U256>& value) {
  // Cheatcodes, the console and bound records exist only here, so they are never transactions.
  if (frames_.empty() || !frames_.back().Prank || host_.HasPrecompileOverride(to)) {
    return;
  }

  CallFrame& frame = frames_.back();
  // Saves the origin before the prank changes it, so that `EndPrankedCall` can put it back.
  frame.Outgoing = PrankedCall{.PrevOrigin = host_.TxOrigin()};
  if (frame.Prank->Origin && kind != evm::DELEGATECALL) {
    host_.SetTxOrigin(*frame.Prank->Origin);
  }

  // Delegate and static calls can't be transactions on a chain, so they get no record, and
  // `EndPrankedCall` only logs them.
  if (frame.Prank->Broadcast && kind != evm::DELEGATECALL && kind != evm::STATICCALL) {
    frame.Outgoing->Record =
        BeginBroadcast(frame, {.From = from, .To = to, .Input = CopyBytes(input), .Value = value});
  }
}

// Sets the sender's nonce while the operands of CREATE are still on the stack, because the EVM
// derives the new address from that nonce. `BeginBroadcast` would be too late for it.
void CallStack::AskNonceOfCreate(const CallFrame& frame, const evm::OpContext& scope) {
  const BroadcastNonce& nonce_of = host_.Options().NonceOf;
  // The operands, top last: the size of the init code, its offset in memory, and the value.
  constexpr size_t kOperands = 3;
  const std::span<const U256> stack = scope.StackData();
  if (!nonce_of || !frame.Prank || !frame.Prank->Broadcast || stack.size() < kOperands) {
    return;
  }
  const std::span<const U256> operands = stack.last(kOperands);
  const U256& size = operands[0];
  const U256& offset = operands[1];
  // Init code that can't be read, or is over the limit, fails the creation, which sends nothing.
  if (!size.IsUint64() || size.Uint64() > evm::kMaxInitCodeSize || !offset.IsUint64() ||
      offset.Uint64() > UINT64_MAX - size.Uint64()) {
    return;
  }
  // What memory doesn't hold yet reads as zeros, as the creation's expansion makes it.
  const ByteView memory = scope.MemoryData();
  Bytes init(size.Uint64(), 0);
  // An offset at or past the end of memory leaves all zeros, and the subtraction can't go below
  // zero. With size 64, offset 96 and 128 bytes of memory, 32 bytes are copied and 32 stay zero.
  if (offset.Uint64() < memory.size()) {
    const size_t held = std::min<size_t>(size.Uint64(), memory.size() - offset.Uint64());
    std::copy_n(memory.begin() + static_cast<ptrdiff_t>(offset.Uint64()), held, init.begin());
  }
  const Broadcast pending = {.From = Broadcaster(frame),
                             .Input = std::move(init),
                             .Value = operands[2],
                             .Type = BroadcastType::kCreate};
  if (const std::optional<uint64_t> nonce = nonce_of(pending)) {
    host_.SetNonce(pending.From, *nonce);
  }
}

// Completes the record of a transaction and moves the sender's nonce as a chain would. On failure
// it leaves the error in `failure_` and gives no record, so the broadcast hook isn't called.
std::optional<Broadcast> CallStack::BeginBroadcast(const CallFrame& frame, Broadcast record) {
  const Address sender = Broadcaster(frame);
  switch (frame.LastOp) {
    case evm::CALL:
      record.Type = BroadcastType::kCall;
      break;
    case evm::CREATE:
      record.Type = BroadcastType::kCreate;
      break;
    case evm::CREATE2:
      record.Type = BroadcastType::kCreate2;
      record.Salt = frame.LastCreate2Salt;
      break;
    default:
      failure_ = Errorf("unexpected broadcast operation {}", evm::OpCodeName(frame.LastOp));
      return std::nullopt;
  }
  // A creation's nonce was set before the EVM read it for the address.
  if (const BroadcastNonce& nonce_of = host_.Options().NonceOf;
      nonce_of && record.Type != BroadcastType::kCreate) {
    if (const std::optional<uint64_t> nonce = nonce_of(record)) {
      host_.SetNonce(sender, *nonce);
    }
  }
  // Read after `NonceOf` had its say, so the record and the increment below both start from the
  // chosen nonce.
  const uint64_t nonce = host_.GetNonce(sender);
  if (record.Type != BroadcastType::kCreate2) {
    record.Nonce = nonce;
  }

  // One more would wrap to zero.
  if (nonce == UINT64_MAX) {
    failure_ = Errorf("cannot broadcast from {}: {}", sender, evm::ErrNonceUintOverflow);
    return std::nullopt;
  }
  // A call at nonce 7 is recorded with 7 and leaves 8. For a CREATE the EVM does this itself, and
  // a second step here would count it twice.
  if (HostMovesNonce(record)) {
    host_.SetNonce(sender, nonce + 1);
  }

  if (host_.Options().IsolateBroadcasts) {
    // Finalising closes the changes made so far, and `Prelude` then starts the access list and
    // transient storage afresh for this transaction.
    host_.State().Finalise(/*delete_empty_objects=*/true);
    host_.Prelude(record.From,
                  record.Type == BroadcastType::kCall ? std::optional(record.To) : std::nullopt);
  }
  return record;
}

// Undoes or completes what `OnEnter` began, so `Outgoing` and the prank must both be set.
void CallStack::EndPrankedCall(CallFrame& frame, bool ran_code, uint64_t gas_used,
                               const Status& status) {
  const log::Logger& logger = host_.Logger();
  auto [prev_origin, record] = *std::exchange(frame.Outgoing, std::nullopt);
  if (frame.Prank->Origin) {
    host_.SetTxOrigin(prev_origin);
  }

  // Nothing was sent, so the nonce goes back, say from 8 to 7. The early return also skips the
  // hook and keeps a prank meant for one call.
  if (record && WasRefused(status)) {
    if (HostMovesNonce(*record)) {
      host_.SetNonce(Broadcaster(frame), host_.GetNonce(Broadcaster(frame)) - 1);
    }
    return;
  }
  // A call that ran no code and has no record doesn't use up the prank.
  if (!record && !ran_code) {
    return;
  }

  if (record) {
    record->GasUsed = gas_used;
    // Logged before the hook, because the record is moved into it.
    logger.Debug("calling broadcast hook", "from", record->From, "to", record->To, "input",
                 record->Input, "value", record->Value, "type", record->Type);
    host_.Options().OnBroadcast(*std::move(record));
  } else if (frame.Prank->Broadcast && frame.LastOp == evm::DELEGATECALL) {
    logger.Warn("Cannot broadcast a delegate-call. Ignoring broadcast hook.");
  } else if (frame.Prank->Broadcast && frame.LastOp == evm::STATICCALL) {
    logger.Trace("Broadcast is active, ignoring static-call.");
  }

  // A prank for one call ends here, also after a static or delegate call that ran code during a
  // broadcast.
  if (!frame.Prank->Repeat) {
    frame.Prank.reset();
  }
}

}  // namespace cv::script
