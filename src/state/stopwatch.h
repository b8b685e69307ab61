#pragma once

#include "base/clock.h"
#include "base/metrics/instrument.h"

namespace cv::state {

/// Adds its own lifetime to a total. Reads no clock unless metrics are switched on.
class Stopwatch {
 public:
  explicit Stopwatch(Duration& total) : total_(metrics::Enabled() ? &total : nullptr) {
    if (total_ != nullptr) {
      start_ = Clock::System().Now();
    }
  }

  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

  ~Stopwatch() {
    if (total_ != nullptr) {
      *total_ += Clock::System().Now() - start_;
    }
  }

 private:
  Duration* total_;
  TimePoint start_;
};

}  // namespace cv::state
