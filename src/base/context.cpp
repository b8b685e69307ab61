#include "base/context.h"

#include <optional>

namespace cv {

struct Context::State {
  explicit State(Clock& clock) : Time(clock) {}

  void Cancel(Error cause) {
    {
      const MutexLock lock(Mutex);
      if (CancelCause) {
        return;
      }
      CancelCause = std::move(cause);
      ExpiredFirst = Expired();
    }
    Stop.request_stop();
  }

  /// Only once `Stop` has fired.
  const Error& FinalCause() const ABSL_NO_THREAD_SAFETY_ANALYSIS {
    // Needs no lock: the cause is set before `Stop` fires, and never changes after.
    return *CancelCause;
  }

  bool Expired() const { return Deadline != kNoDeadline && Time.Now() >= Deadline; }

  Clock& Time;
  TimePoint Deadline = kNoDeadline;
  std::stop_source Stop;

  cv::Mutex Mutex;
  /// Never changes once `Stop` has fired.
  std::optional<Error> CancelCause ABSL_GUARDED_BY(Mutex);
  bool ExpiredFirst ABSL_GUARDED_BY(Mutex) = false;

  // Last, so that the parent's callback is gone before anything that it uses.
  std::shared_ptr<State> Parent;
  std::optional<std::stop_callback<std::function<void()>>> OnParentCancel;
};

Context::Context(Clock& clock) : state_(std::make_shared<State>(clock)) {}

Context Context::WithDeadline(TimePoint deadline) const {
  Context child(GetClock());
  State* state = child.state_.get();
  state->Deadline = std::min(deadline, Deadline());
  state->Parent = state_;
  state->OnParentCancel.emplace(StopToken(),
                                [state] { state->Cancel(state->Parent->FinalCause()); });
  return child;
}

void Context::Cancel(Error cause) const { state_->Cancel(std::move(cause)); }

Status Context::Err() const {
  const MutexLock lock(state_->Mutex);
  if (state_->CancelCause && !state_->ExpiredFirst) {
    return ErrCanceled;
  }
  return state_->Expired() ? ErrDeadlineExceeded : Status();
}

Status Context::Cause() const {
  Status status = Err();
  return status.Is(ErrCanceled) ? state_->FinalCause() : status;
}

Clock& Context::GetClock() const { return state_->Time; }

TimePoint Context::Deadline() const { return state_->Deadline; }

std::stop_token Context::StopToken() const { return state_->Stop.get_token(); }

Status Context::Wait(std::condition_variable_any& changed, MutexLock& lock,
                     const std::function<bool()>& ready) const {
  return GetClock().Wait(changed, lock, StopToken(), Deadline(), ready) ? Status() : Err();
}

Status Context::SleepUntil(TimePoint moment) const {
  Mutex mutex;
  MutexLock lock(mutex);
  std::condition_variable_any never;
  GetClock().Wait(never, lock, StopToken(), std::min(moment, Deadline()), [] { return false; });
  return Err();
}

}  // namespace cv
