#include "net/txmgr/send_state.h"

#include "net/retry.h"

namespace cv::txmgr {

SendState::SendState(uint64_t safe_abort_nonce_too_low_count, Duration not_in_mempool_timeout,
                     const Clock& clock)
    : safe_abort_nonce_too_low_count_(safe_abort_nonce_too_low_count),
      clock_(clock),
      mempool_deadline_(clock.After(not_in_mempool_timeout)) {
  if (safe_abort_nonce_too_low_count == 0) {
    Panic("txmgr: safeAbortNonceTooLowCount cannot be zero");
  }
}

void SendState::ProcessSendError(const Status& answer, uint64_t gas) {
  last_nonce_too_low_ = !answer && ErrStringMatch(answer.error(), ErrNonceTooLow);
  if (answer) {
    accepted_ = true;
    mempool_deadline_ = kNoDeadline;
  } else if (ErrStringMatch(answer.error(), ErrNonceTooLow)) {
    ++nonce_too_low_count_;
  } else if (ErrStringMatch(answer.error(), ErrAlreadyReserved)) {
    already_reserved_ = true;
  } else if (IsAlreadyKnown(answer.error())) {
    known_ = true;  // An earlier publication got in, though its reply was lost.
    mempool_deadline_ = kNoDeadline;
    return;
  }
  if (!answer) {
    last_refusal_ = answer.error();
    // A node that won't take it for longer than the tool waits won't take it before the deadline:
    // asking it again until then would be against its word, and would only delay the verdict.
    refused_for_long_ = refused_for_long_ || answer.error().As<retry::PauseRefused>() != nullptr;
    // No fees that a later version offers change a refusal of its gas limit.
    refused_gas_ = IsRefusedForGas(answer.error()) ? std::optional(gas) : std::nullopt;
  }
}

void SendState::ProcessAnswer(const Status& answer) {
  last_failure_ = answer ? std::nullopt : std::optional(answer.error());
}

Error SendState::Explain(const Error& failure) const {
  return last_failure_ ? Errorf("{}; last error: {}", failure, last_failure_->String()) : failure;
}

void SendState::TxNotMined(const Hash& version) {
  if (mined_.erase(version) != 0 && mined_.empty()) {
    nonce_too_low_count_ = 0;
  }
}

Status SendState::CriticalError() const {
  if (IsWaitingForConfirmation()) {
    return {};
  }
  if (nonce_too_low_count_ >= (accepted_ ? safe_abort_nonce_too_low_count_ : 1)) {
    return ErrNonceTooLow;
  }
  if (refused_gas_ && !NodeHasNonce()) {
    return Errorf("the node takes no transaction with a gas limit of {}, whatever its fees: {}",
                  *refused_gas_, last_refusal_->String());
  }
  if (clock_.Now() > mempool_deadline_ || (refused_for_long_ && !NodeHasNonce())) {
    // Only the node knows why it took none, and an operator can act on that alone.
    return last_refusal_ ? Errorf("{}: {}", ErrMempoolDeadlineExpired, last_refusal_->String())
                         : Error(ErrMempoolDeadlineExpired);
  }
  return already_reserved_ ? ErrAlreadyReserved : Status();
}

}  // namespace cv::txmgr
