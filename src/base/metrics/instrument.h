#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>

#include "base/environment.h"

/// Counters, gauges, meters, histograms and timers. They measure only while metrics are switched
/// on; one that is made while they are off stays inert and reports zeros.
namespace cv::metrics {

/// Whether the variable EXEN_METRICS is true, or an argument is "metrics" after its dashes.
bool Requested(const Environment& environment, std::span<const std::string_view> arguments);

/// The switch. The first call sets it from the process's own environment and command line, so
/// instruments may be defined at namespace scope.
bool Enabled();

/// Overrides the switch for instruments made from now on.
void SetEnabled(bool enabled);

/// An instrument's present values by name.
using Readings = std::map<std::string, std::variant<std::nullptr_t, int64_t, double, std::string>>;

/// What a registry holds. Any thread may use an instrument.
class Instrument {
 public:
  Instrument() = default;
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;
  virtual ~Instrument() = default;

  bool IsLive() const { return live_; }

  virtual Readings Read() { return {}; }

  /// Ends any background work for this instrument.
  virtual void Stop() {}

 private:
  const bool live_ = Enabled();
};

}  // namespace cv::metrics
