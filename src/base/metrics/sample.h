#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/metrics/instrument.h"
#include "base/mutex.h"
#include "base/random.h"

namespace cv::metrics {

/// Statistics of the values that a sample held at one moment; all zero if it held none.
class SampleSnapshot {
 public:
  SampleSnapshot() = default;
  SampleSnapshot(int64_t count, std::vector<int64_t> values);

  /// How many values were ever recorded, and how many of them are held.
  int64_t Count() const { return count_; }
  int64_t Size() const { return std::ssize(values_); }

  /// In ascending order.
  const std::vector<int64_t>& Values() const { return values_; }

  int64_t Min() const { return values_.empty() ? 0 : values_.front(); }
  int64_t Max() const { return values_.empty() ? 0 : values_.back(); }
  int64_t Sum() const;
  double Mean() const;
  double Variance() const;
  double StdDev() const;

  /// Interpolates between neighbours; 0.5 gives the median.
  double Percentile(double fraction) const;
  std::vector<double> Percentiles(std::vector<double> fractions) const;

 private:
  int64_t count_ = 0;
  std::vector<int64_t> values_;
};

/// A selection of recorded values.
class Sample {
 public:
  virtual ~Sample() = default;

  virtual void Update(int64_t value) = 0;
  virtual void Clear() = 0;
  virtual SampleSnapshot Snapshot() = 0;
};

/// A reservoir of bounded size that favours recent values, by forward exponential decay.
class ExpDecaySample final : public Sample {
 public:
  /// Holds at least one value; `alpha` is the rate of decay a second. Its choices come from a
  /// generator seeded from `random`.
  ExpDecaySample(size_t reservoir_size, double alpha, const Clock& clock = Clock::System(),
                 const RandomSource& random = SystemRandom);

  /// Replaces the source of uniform numbers in [0, 1).
  void SetRand(std::function<double()> random);

  void Update(int64_t value) override;
  void Clear() override;
  SampleSnapshot Snapshot() override;

 private:
  /// The weight of a value recorded at `time`, against one recorded at the landmark.
  double Growth(TimePoint time) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const bool live_ = Enabled();
  const size_t reservoir_size_;
  const double alpha_;
  const Clock& clock_;

  Mutex mutex_;
  std::function<double()> random_ ABSL_GUARDED_BY(mutex_);
  int64_t count_ ABSL_GUARDED_BY(mutex_) = 0;
  TimePoint landmark_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::pair<double, int64_t>> heap_
      ABSL_GUARDED_BY(mutex_);  ///< Priorities and values, lowest first.
};

inline std::unique_ptr<Sample> NewExpDecaySample(size_t reservoir_size, double alpha) {
  return std::make_unique<ExpDecaySample>(reservoir_size, alpha);
}

/// A sample that starts afresh after every snapshot.
std::unique_ptr<Sample> ResettingSample(std::unique_ptr<Sample> sample);

}  // namespace cv::metrics
