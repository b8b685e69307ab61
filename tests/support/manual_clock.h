#pragma once

#include <map>

#include "base/clock.h"

namespace cv::test {

/// A clock that moves only when it is told to.
class ManualClock final : public Clock {
 public:
  TimePoint Now() const override;

  /// Starts at 2024-12-21T09:30:05Z.
  WallTime Wall() const override;

  bool Wait(std::condition_variable_any& changed, MutexLock& lock, const std::stop_token& stop,
            TimePoint deadline, const std::function<bool()>& ready) override;

  /// Moves time on, and wakes every wait whose deadline has come.
  void Advance(Duration duration);

  /// How many threads wait for a deadline no more than `within` ahead.
  size_t Sleepers(Duration within) const;

  /// Moves time on to the first deadline that a thread waits for, if it is no more than `within`
  /// ahead, and wakes that thread. Gives whether there was one.
  bool AdvanceToSleeper(Duration within);

  /// Blocks until there are `count` of those.
  void AwaitSleepers(size_t count, Duration within = Duration::max());

 private:
  size_t SleepersLocked(Duration within) const;

  mutable std::mutex mutex_;
  std::condition_variable sleepers_changed_;
  TimePoint now_;
  std::multimap<TimePoint, std::stop_source> sleepers_;
};

}  // namespace cv::test
