/*
 * Turns a running event count into rates by closing five-second intervals lazily, from whichever
 * call comes after their end.
 */
#include "base/metrics/meter.h"

#include <cmath>
#include <utility>

namespace cv::metrics {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

EWMA EWMA::Over(std::chrono::minutes window) {
  // For one minute this is 1 - exp(-5/60), about 0.08.
  return EWMA(1 - std::exp(-Seconds(kTickInterval) / window));
}

void EWMA::Tick() {
  const double instant = static_cast<double>(std::exchange(uncounted_, 0)) / kTickInterval.count();
  // The first interval sets the rate outright, so the average need not climb from zero.
  rate_ = rate_ ? *rate_ + alpha_ * (instant - *rate_) : instant;
}

Meter::Meter(const Clock& clock)
    : clock_(clock),
      start_(clock.Now()),
      next_tick_(IsLive() ? start_ + kTickInterval : kNoDeadline),
      averages_{EWMA::Over(1min), EWMA::Over(5min), EWMA::Over(15min)} {}

MeterSnapshot Meter::Snapshot() {
  CloseEndedIntervals();
  const MutexLock lock(mutex_);
  return {count_, averages_[0].Rate(), averages_[1].Rate(), averages_[2].Rate(), mean_rate_};
}

Readings Meter::Read() {
  const MeterSnapshot now = Snapshot();
  return {{"count", now.Count},
          {"1m.rate", now.Rate1},
          {"5m.rate", now.Rate5},
          {"15m.rate", now.Rate15},
          {"mean.rate", now.RateMean}};
}

void Meter::Stop() {
  CloseEndedIntervals();
  const MutexLock lock(mutex_);
  next_tick_ = kNoDeadline;
}

void Meter::CloseEndedIntervals() {
  const TimePoint now = clock_.Now();
  // This check takes no lock. A thread that loses the race for the mutex rereads `next_tick_` in
  // the loop and finds nothing left to close.
  if (now < next_tick_.load()) {
    return;
  }

  const MutexLock lock(mutex_);
  for (TimePoint tick = next_tick_; tick <= now; tick += kTickInterval) {
    // The first open interval takes all pending events and later ones take none. Ten events
    // followed by 12 idle seconds close two intervals, with mean rates of 10/5 = 2 and then 10/10
    // = 1.
    const int64_t events = count_ - ticked_count_;
    ticked_count_ += events;
    mean_rate_ = static_cast<double>(ticked_count_) / Seconds(tick - start_).count();
    for (EWMA& average : averages_) {
      average.Update(events);
      average.Tick();
    }
    next_tick_ = tick + kTickInterval;
  }
}

}  // namespace cv::metrics
