/*
 * Selects recorded values and computes statistics over them. The decaying sample gives each value
 * a random priority that tends to grow with time, and keeps those in a heap whose front is the
 * lowest, the next to go. A snapshot copies the values out and sorts them, so statistics need no
 * lock. The resetting wrapper clears its inner sample after each snapshot.
 */
#include "base/metrics/sample.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/random.h"

namespace cv::metrics {
namespace {

/// Priorities grow exponentially; moving the landmark this often keeps them finite.
constexpr std::chrono::hours kRescaleThreshold(1);

/// Uniform numbers in [0, 1), for one sample, which draws them while it holds its lock.
std::function<double()> Uniform(const RandomSource& random) {
  // The lambda owns its generator and changes it on each draw, hence `mutable` and the need for
  // the caller's lock.
  return [generator = Must(FastRandom::From(random))]() mutable {
    return std::uniform_real_distribution()(generator);
  };
}

class Resetting final : public Sample {
 public:
  explicit Resetting(std::unique_ptr<Sample> sample) : sample_(std::move(sample)) {}

  void Update(int64_t value) override { sample_->Update(value); }
  void Clear() override { sample_->Clear(); }

  SampleSnapshot Snapshot() override {
    SampleSnapshot snapshot = sample_->Snapshot();
    Clear();
    return snapshot;
  }

 private:
  std::unique_ptr<Sample> sample_;
};

}  // namespace

SampleSnapshot::SampleSnapshot(int64_t count, std::vector<int64_t> values)
    : count_(count), values_(std::move(values)) {
  // `Min`, `Max` and `Percentile` read by position and rely on this order.
  std::ranges::sort(values_);
}

int64_t SampleSnapshot::Sum() const {
  // Unsigned arithmetic wraps on overflow, where a signed sum would be undefined.
  uint64_t wrapping_sum = 0;
  for (const int64_t value : values_) {
    wrapping_sum += value;
  }
  return static_cast<int64_t>(wrapping_sum);
}

double SampleSnapshot::Mean() const {
  return values_.empty() ? 0 : static_cast<double>(Sum()) / static_cast<double>(Size());
}

double SampleSnapshot::Variance() const {
  const double mean = Mean();
  double squares = 0;
  for (const int64_t value : values_) {
    squares += std::pow(static_cast<double>(value) - mean, 2);
  }
  // Divides by the number of values held, not by one less: this is the population variance.
  return values_.empty() ? 0 : squares / static_cast<double>(Size());
}

double SampleSnapshot::StdDev() const { return std::sqrt(Variance()); }

double SampleSnapshot::Percentile(double fraction) const {
  // Positions count from 1. For 10, 20, 30, 40 and 0.5 the position is 2.5, so the result lies
  // halfway between 20 and 30: 25. For 0.99 it is 4.95, past the last pair, which gives the
  // maximum, 40.
  const double position = fraction * static_cast<double>(Size() + 1);
  if (position >= 1 && position < static_cast<double>(Size())) {
    const auto rank = static_cast<size_t>(position);
    const auto lower = static_cast<double>(values_[rank - 1]);
    const auto upper = static_cast<double>(values_[rank]);
    return lower + (position - std::floor(position)) * (upper - lower);
  }
  return static_cast<double>(position < 1 ? Min() : Max());
}

std::vector<double> SampleSnapshot::Percentiles(std::vector<double> fractions) const {
  for (double& fraction : fractions) {
    fraction = Percentile(fraction);
  }
  return fractions;
}

ExpDecaySample::ExpDecaySample(size_t reservoir_size, double alpha, const Clock& clock,
                               const RandomSource& random)
    : reservoir_size_(std::max<size_t>(reservoir_size, 1)),
      alpha_(alpha),
      clock_(clock),
      random_(Uniform(random)),
      landmark_(clock.Now()) {}

void ExpDecaySample::SetRand(std::function<double()> random) {
  const MutexLock lock(mutex_);
  random_ = std::move(random);
}

void ExpDecaySample::Update(int64_t value) {
  if (!live_) {
    return;
  }
  const TimePoint now = clock_.Now();
  const MutexLock lock(mutex_);

  // Rescaling comes first: after a long pause the new priority would overflow.
  if (now > landmark_ + kRescaleThreshold) {
    for (auto& [priority, kept] : heap_) {
      // Restates each priority against the new landmark. `Growth` measures from the old one, so
      // `landmark_` must move after this loop.
      priority /= Growth(now);
    }
    std::ranges::make_heap(heap_, std::greater());
    landmark_ = now;
  }

  ++count_;
  // Room is made before the new priority is drawn, so the newest value gets in however low it
  // ranks.
  if (heap_.size() == reservoir_size_) {
    std::ranges::pop_heap(heap_, std::greater());
    heap_.pop_back();
  }
  // With `alpha` 0.015 and a draw of 0.5, a value at the landmark gets 1 / 0.5 = 2, and one 100
  // seconds later about 4.48 / 0.5 = 8.96. Older values can still win by a small draw.
  heap_.emplace_back(Growth(now) / random_(), value);
  std::ranges::push_heap(heap_, std::greater());
}

void ExpDecaySample::Clear() {
  const MutexLock lock(mutex_);
  count_ = 0;
  // With no priorities left to compare against, growth can restart from 1.
  landmark_ = clock_.Now();
  heap_.clear();
}

SampleSnapshot ExpDecaySample::Snapshot() {
  const MutexLock lock(mutex_);
  std::vector<int64_t> values(heap_.size());
  std::ranges::transform(heap_, values.begin(), [](const auto& entry) { return entry.second; });
  return {count_, std::move(values)};
}

double ExpDecaySample::Growth(TimePoint time) const {
  return std::exp(alpha_ * std::chrono::duration<double>(time - landmark_).count());
}

std::unique_ptr<Sample> ResettingSample(std::unique_ptr<Sample> sample) {
  return std::make_unique<Resetting>(std::move(sample));
}

}  // namespace cv::metrics
