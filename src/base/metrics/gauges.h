/*
 * Defines instruments that hold one current value: numbers live in a single atomic, a text map and
 * a health status behind a mutex. Updates to numbers and texts are dropped when the instrument is
 * not live, so reads then give the initial value. A health check runs its probe whatever the
 * switch says.
 */
#pragma once

#include <atomic>
#include <functional>

#include "base/metrics/instrument.h"
#include "base/mutex.h"
#include "base/result.h"

// The instruments that hold a single value.
namespace cv::metrics {

template <class Number>
class BasicCounter final : public Instrument {
 public:
  void Inc(Number amount) {
    if (IsLive()) {
      count_ += amount;
    }
  }

  // Going through `Inc` applies the same check for a live instrument.
  void Dec(Number amount) { Inc(-amount); }
  void Clear() { count_ = 0; }
  Number Count() const { return count_; }

  Readings Read() override { return {{"count", Count()}}; }

 private:
  std::atomic<Number> count_ = 0;
};

template <class Number>
class BasicGauge final : public Instrument {
 public:
  void Update(Number value) {
    if (IsLive()) {
      value_ = value;
    }
  }

  void UpdateIfGt(Number value) {
    // A failed exchange reloads `seen`, so the comparison is made afresh and a larger value from
    // another thread survives. With 5 stored and 7 offered, a rival's 9 makes the exchange fail,
    // and 9 < 7 ends the loop.
    Number seen = value_;
    while (IsLive() && seen < value && !value_.compare_exchange_weak(seen, value)) {
    }
  }

  void Inc(Number amount) {
    if (IsLive()) {
      value_ += amount;
    }
  }

  void Dec(Number amount) { Inc(-amount); }
  Number Value() const { return value_; }

  Readings Read() override { return {{"value", Value()}}; }

 private:
  std::atomic<Number> value_ = 0;
};

using Counter = BasicCounter<int64_t>;
using CounterFloat64 = BasicCounter<double>;
using Gauge = BasicGauge<int64_t>;
using GaugeFloat64 = BasicGauge<double>;

struct GaugeInfoValue : std::map<std::string, std::string> {
  using map::map;

  /// A JSON object.
  std::string String() const;
};

/// A gauge of texts, such as a version.
class GaugeInfo final : public Instrument {
 public:
  void Update(GaugeInfoValue value);
  GaugeInfoValue Value() const;

 private:
  mutable Mutex mutex_;
  GaugeInfoValue value_ ABSL_GUARDED_BY(mutex_);
};

/// Remembers the outcome of a probe.
class Healthcheck final : public Instrument {
 public:
  explicit Healthcheck(std::function<Status()> probe) : probe_(std::move(probe)) {}

  void Check() { Set(probe_()); }
  void Healthy() { Set({}); }
  void Unhealthy(cv::Error error) { Set(std::move(error)); }
  Status Error() const;

  /// Runs the probe first.
  Readings Read() override;

 private:
  void Set(Status health);

  const std::function<Status()> probe_;
  mutable Mutex mutex_;
  // A default status means healthy, which is what `Error` gives before the first check.
  Status health_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::metrics
