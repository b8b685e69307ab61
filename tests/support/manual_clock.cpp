/*
 * Keeps a time that moves only through Advance, and wakes waiting threads when it reaches their
 * deadlines. Wait registers a stop source under its deadline, Advance takes out those that are due
 * and triggers them, and AwaitSleepers holds a test back until enough threads wait. The time and
 * the sleepers are guarded by mutex_.
 */
#include "support/manual_clock.h"

#include <algorithm>
#include <vector>

namespace cv::test {

TimePoint ManualClock::Now() const {
  const std::scoped_lock lock(mutex_);
  return now_;
}

WallTime ManualClock::Wall() const {
  return WallTime(std::chrono::seconds(1'734'773'405) + Now().time_since_epoch());
}

bool ManualClock::Wait(std::condition_variable_any& changed, MutexLock& lock,
                       const std::stop_token& stop, TimePoint deadline,
                       const std::function<bool()>& ready) {
  if (ready()) {
    return true;
  }

  std::stop_source wake;
  {
    const std::scoped_lock guard(mutex_);
    if (deadline <= now_) {
      return false;
    }
    if (deadline != kNoDeadline) {
      sleepers_.emplace(deadline, wake);
      sleepers_changed_.notify_all();
    }
  }

  // The caller's stop and a reached deadline both end the wait through wake. The result is then
  // whatever ready gives at that moment.
  const std::stop_callback on_stop(stop, [&] { wake.request_stop(); });
  const bool result = changed.wait(lock, wake.get_token(), ready);

  const std::scoped_lock guard(mutex_);
  std::erase_if(sleepers_, [&](const auto& sleeper) { return sleeper.second == wake; });
  return result;
}

void ManualClock::Advance(Duration duration) {
  std::vector<std::stop_source> due;
  {
    const std::scoped_lock lock(mutex_);
    now_ += duration;
    while (!sleepers_.empty() && sleepers_.begin()->first <= now_) {
      due.push_back(sleepers_.extract(sleepers_.begin()).mapped());
    }
  }
  // This happens after mutex_ is released, because request_stop runs the registered callbacks in
  // this thread.
  for (const std::stop_source& wake : due) {
    wake.request_stop();
  }
}

bool ManualClock::AdvanceToSleeper(Duration within) {
  Duration ahead;
  {
    const std::scoped_lock lock(mutex_);
    if (sleepers_.empty() || sleepers_.begin()->first - now_ > within) {
      return false;
    }
    // A deadline that has already passed gives a negative difference, and the clock must not go
    // back.
    ahead = std::max(sleepers_.begin()->first - now_, Duration::zero());
  }
  Advance(ahead);
  return true;
}

size_t ManualClock::Sleepers(Duration within) const {
  const std::scoped_lock lock(mutex_);
  return SleepersLocked(within);
}

void ManualClock::AwaitSleepers(size_t count, Duration within) {
  std::unique_lock lock(mutex_);
  sleepers_changed_.wait(lock, [&] { return SleepersLocked(within) >= count; });
}

size_t ManualClock::SleepersLocked(Duration within) const {
  return std::ranges::count_if(sleepers_,
                               [&](const auto& sleeper) { return sleeper.first - now_ <= within; });
}

}  // namespace cv::test
