#pragma once

#include <span>
#include <vector>

#include "evm/world/hooks.h"
#include "script/call_frame.h"

namespace cv::script {

class Host;

/// Follows the frames of a running script through the EVM's hooks, applies their pranks, and
/// turns their broadcasts into records.
///
/// The nonce of a broadcasting sender moves exactly when a record is made.
class CallStack {
 public:
  explicit CallStack(Host& host);
  CallStack(const CallStack&) = delete;
  CallStack& operator=(const CallStack&) = delete;

  /// The EVM's tracer and its caller override.
  const evm::Hooks& Hooks() const { return hooks_; }
  Address HandleCaller(const Address& caller) const;

  /// Outermost first; empty between the host's calls.
  std::span<const CallFrame> Frames() const { return frames_; }

  // Of the innermost frame; all zero when there is none.
  CallFrame CurrentCall() const { return frames_.empty() ? CallFrame() : frames_.back(); }
  Address MsgSender() const;
  Address SelfAddress() const;
  script::CallerMode CallerMode() const;

  /// Puts the innermost frame under a prank or a broadcast, in place of one of the same kind.
  Status Prank(const script::Prank& prank);
  Status StopPrank(bool broadcast);

  /// What went wrong in a hook since this was last asked.
  Status TakeFailure() { return std::exchange(failure_, {}); }

  /// Why the host's last call or creation reverted without a reason, where it did so because a
  /// constructor in it gave more code than a contract may hold: every frame from that creation up
  /// ended as one that passes a failed creation on does, reverting with no data. `chain` is where
  /// the code was to go, as the text names it.
  std::optional<Error> TakeSilentRevertCause(std::string_view chain);

 private:
  void OnOpcode(uint64_t pc, uint8_t op, const evm::OpContext& scope, int depth);
  void OnEnter(uint8_t kind, const Address& from, const Address& to, ByteView input,
               const std::optional<U256>& value);
  void OnExit(int depth, uint64_t gas_used, const Status& status);
  void LogRevert(int depth, ByteView output, const Status& status) const;
  void FollowOversizedCode(int depth, ByteView output, const Status& status);

  /// Sets the sender's nonce for a CREATE that `frame` is about to broadcast, as the host's
  /// `NonceOf` gives it.
  void AskNonceOfCreate(const CallFrame& frame, const evm::OpContext& scope);
  std::optional<Broadcast> BeginBroadcast(const CallFrame& frame, Broadcast record);
  void EndPrankedCall(CallFrame& frame, bool ran_code, uint64_t gas_used, const Status& status);

  Host& host_;
  evm::Hooks hooks_;
  std::vector<CallFrame> frames_;
  Status failure_;

  /// A creation that gave too much code, while the frames that ended since passed it on.
  struct OversizedCode {
    Address Contract;
    bool ThroughDeployer = false;  ///< Whether the deterministic deployer created it.
    size_t Size = 0;
    int Depth = 0;  ///< Of the frame that ended last.
  };
  std::optional<OversizedCode> oversized_;
};

}  // namespace cv::script
