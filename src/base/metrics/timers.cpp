/*
 * Records durations in two ways: a timer feeds each one to a decaying histogram and a meter, while
 * a resetting timer stores them all until the next snapshot takes them.
 */
#include "base/metrics/timers.h"

#include <utility>

namespace cv::metrics {
namespace {

constexpr size_t kTimerReservoirSize = 1028;
// Weight doubles about every 46 seconds, as exp(0.015 * 46) is close to 2.
constexpr double kTimerDecay = 0.015;

}  // namespace

Readings Histogram::Read() {
  // One snapshot serves all the figures, so they describe the same values.
  const SampleSnapshot sample = Snapshot();
  return {{"count", sample.Count()},
          {"min", sample.Min()},
          {"max", sample.Max()},
          {"mean", sample.Mean()},
          {"stddev", sample.StdDev()},
          {"median", sample.Percentile(0.5)},
          {"75%", sample.Percentile(0.75)},
          {"95%", sample.Percentile(0.95)},
          {"99%", sample.Percentile(0.99)},
          {"99.9%", sample.Percentile(0.999)}};
}

void DurationInstrument::Time(const std::function<void()>& action) {
  const TimePoint start = clock_.Now();
  action();
  // Not reached if `action` throws, so such a run goes unrecorded.
  UpdateSince(start);
}

Timer::Timer(const Clock& clock)
    : DurationInstrument(clock),
      histogram_(std::make_unique<ExpDecaySample>(kTimerReservoirSize, kTimerDecay, clock)),
      meter_(clock) {}

TimerSnapshot Timer::Snapshot() {
  // Holding the lock across both keeps a recording from falling between them.
  const MutexLock lock(mutex_);
  return {histogram_.Snapshot(), meter_.Snapshot()};
}

Readings Timer::Read() {
  const MutexLock lock(mutex_);
  Readings readings = histogram_.Read();
  // `merge` skips names already present, so "count" stays the histogram's.
  readings.merge(meter_.Read());
  return readings;
}

void Timer::Record(int64_t nanoseconds) {
  const MutexLock lock(mutex_);
  histogram_.Update(nanoseconds);
  meter_.Mark(1);
}

SampleSnapshot ResettingTimer::Snapshot() {
  const MutexLock lock(mutex_);
  // The count must be taken before the exchange empties the vector.
  const int64_t count = std::ssize(durations_);
  return {count, std::exchange(durations_, {})};
}

void ResettingTimer::Record(int64_t nanoseconds) {
  const MutexLock lock(mutex_);
  durations_.push_back(nanoseconds);
}

}  // namespace cv::metrics
