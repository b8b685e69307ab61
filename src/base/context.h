#pragma once

#include <memory>

#include "base/clock.h"
#include "base/mutex.h"
#include "base/result.h"

namespace cv {

inline constexpr FixedError ErrCanceled{"context canceled"};
inline constexpr FixedError ErrDeadlineExceeded{"context deadline exceeded"};

/// Tells work when to give up, and what time it is. A context ends when it or an ancestor is
/// cancelled, or at its deadline. Copies share their state, and any thread may use them.
class Context {
 public:
  /// A root, which has no deadline.
  explicit Context(Clock& clock = Clock::System());

  /// A context that ends with this one, and can be cancelled without it.
  Context Child() const { return WithDeadline(kNoDeadline); }
  Context WithDeadline(TimePoint deadline) const;
  Context WithTimeout(Duration timeout) const { return WithDeadline(GetClock().After(timeout)); }

  /// Ends this context and its descendants. Only the first call counts.
  void Cancel(Error cause = ErrCanceled) const;

  /// Success while the context lasts, then `ErrCanceled` or `ErrDeadlineExceeded`.
  Status Err() const;

  /// As `Err`, but gives the cause that `Cancel` was told.
  Status Cause() const;

  Clock& GetClock() const;
  TimePoint Now() const { return GetClock().Now(); }
  TimePoint Deadline() const;

  /// Fires on cancellation but not at the deadline; for waking calls that block elsewhere.
  std::stop_token StopToken() const;

  /// Waits on `changed` until `ready()` holds. Fails with `Err()` if the context ends first.
  Status Wait(std::condition_variable_any& changed, MutexLock& lock,
              const std::function<bool()>& ready) const;

  /// Fails with `Err()` if the context ends first.
  Status SleepUntil(TimePoint moment) const;
  Status Sleep(Duration duration) const { return SleepUntil(GetClock().After(duration)); }

 private:
  struct State;

  std::shared_ptr<State> state_;
};

}  // namespace cv
