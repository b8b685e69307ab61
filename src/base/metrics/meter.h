#pragma once

#include <atomic>
#include <optional>

#include "base/clock.h"
#include "base/metrics/instrument.h"
#include "base/mutex.h"

namespace cv::metrics {

inline constexpr std::chrono::seconds kTickInterval(5);

/// An exponentially weighted moving average of a rate. Not synchronised.
class EWMA {
 public:
  explicit EWMA(double alpha) : alpha_(alpha) {}

  /// The average whose memory fades over `window`.
  static EWMA Over(std::chrono::minutes window);

  void Update(int64_t events) { uncounted_ += events; }

  /// Closes one interval of `kTickInterval`.
  void Tick();

  /// Events a second.
  double Rate() const { return rate_.value_or(0); }

 private:
  double alpha_;
  int64_t uncounted_ = 0;
  std::optional<double> rate_;
};

/// Rates are events a second.
struct MeterSnapshot {
  int64_t Count = 0;
  double Rate1 = 0;
  double Rate5 = 0;
  double Rate15 = 0;
  double RateMean = 0;
};

/// Counts events, and averages their rate over 1, 5 and 15 minutes and over its whole life.
///
/// No thread ticks meters. The first call after an interval has ended closes it, before it counts
/// anything new, which gives the very same figures.
class Meter final : public Instrument {
 public:
  explicit Meter(const Clock& clock = Clock::System());

  void Mark(int64_t events) {
    if (IsLive()) {
      CloseEndedIntervals();
      count_ += events;
    }
  }

  MeterSnapshot Snapshot();
  Readings Read() override;

  /// Freezes the rates; the count goes on.
  void Stop() override;

 private:
  void CloseEndedIntervals();

  const Clock& clock_;
  const TimePoint start_;
  std::atomic<int64_t> count_ = 0;
  std::atomic<TimePoint> next_tick_;

  Mutex mutex_;
  int64_t ticked_count_ ABSL_GUARDED_BY(mutex_) = 0;
  double mean_rate_ ABSL_GUARDED_BY(mutex_) = 0;
  EWMA averages_[3] ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::metrics
