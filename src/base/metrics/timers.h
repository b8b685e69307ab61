#pragma once

#include "base/metrics/meter.h"
#include "base/metrics/sample.h"
#include "base/mutex.h"

// The instruments that describe a distribution of values.
namespace cv::metrics {

class Histogram final : public Instrument {
 public:
  explicit Histogram(std::unique_ptr<Sample> sample) : sample_(std::move(sample)) {}

  void Update(int64_t value) {
    if (IsLive()) {
      sample_->Update(value);
    }
  }

  void Clear() { sample_->Clear(); }
  SampleSnapshot Snapshot() { return sample_->Snapshot(); }
  Readings Read() override;

 private:
  const std::unique_ptr<Sample> sample_;
};

/// An instrument that records durations, in nanoseconds.
class DurationInstrument : public Instrument {
 public:
  explicit DurationInstrument(const Clock& clock) : clock_(clock) {}

  void Update(Duration duration) {
    if (IsLive()) {
      Record(duration.count());
    }
  }

  void UpdateSince(TimePoint start) {
    if (IsLive()) {
      Update(clock_.Now() - start);
    }
  }

  /// Runs `action`, and records how long it took.
  void Time(const std::function<void()>& action);

 private:
  virtual void Record(int64_t nanoseconds) = 0;

  const Clock& clock_;
};

struct TimerSnapshot {
  SampleSnapshot Durations;
  MeterSnapshot Rates;
};

/// How long things take, and how often they happen.
class Timer final : public DurationInstrument {
 public:
  explicit Timer(const Clock& clock = Clock::System());

  TimerSnapshot Snapshot();
  Readings Read() override;
  void Stop() override {
    const MutexLock lock(mutex_);
    meter_.Stop();
  }

 private:
  void Record(int64_t nanoseconds) override;

  Mutex mutex_;  ///< Keeps the two in step.
  Histogram histogram_ ABSL_GUARDED_BY(mutex_);
  Meter meter_ ABSL_GUARDED_BY(mutex_);
};

/// Keeps every duration until the next snapshot takes them all.
class ResettingTimer final : public DurationInstrument {
 public:
  explicit ResettingTimer(const Clock& clock = Clock::System()) : DurationInstrument(clock) {}

  SampleSnapshot Snapshot();

 private:
  void Record(int64_t nanoseconds) override;

  Mutex mutex_;
  std::vector<int64_t> durations_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::metrics
