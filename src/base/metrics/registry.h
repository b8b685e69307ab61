#pragma once

#include "base/metrics/gauges.h"
#include "base/metrics/timers.h"
#include "base/mutex.h"

namespace cv::json {
class Writer;
}

namespace cv::metrics {

/// The detail of the error for a name that is taken.
struct DuplicateMetric {
  std::string Name;

  std::string String() const { return "duplicate metric: " + Name; }
};

/// Instruments by name. Any thread may use a registry.
class Registry {
 public:
  using Maker = std::function<std::shared_ptr<Instrument>()>;

  /// Null if the name is free.
  std::shared_ptr<Instrument> Get(const std::string& name) const;

  Status Register(const std::string& name, std::shared_ptr<Instrument> instrument);

  /// Calls `make` only if the name is free.
  std::shared_ptr<Instrument> GetOrRegister(const std::string& name, const Maker& make);

  /// Stops the instrument and removes it.
  void Unregister(const std::string& name);

  /// Visits the instruments that are held when it begins; `visit` may change the registry.
  void Each(const std::function<void(const std::string&, Instrument&)>& visit) const;

  void RunHealthchecks() const;
  std::map<std::string, Readings> GetAll() const;
  void MarshalJSON(json::Writer& writer) const;

 private:
  mutable Mutex mutex_;
  std::map<std::string, std::shared_ptr<Instrument>> instruments_ ABSL_GUARDED_BY(mutex_);
};

Registry& DefaultRegistry();
Registry& EphemeralRegistry();
Registry& AccountingRegistry();

/// Makes an instrument, which the registry holds too unless the name is taken:
///
///     const auto commit_timer = metrics::NewRegistered<metrics::Timer>("chain/commit");
template <class T, class... Args>
std::shared_ptr<T> NewRegistered(const std::string& name, Registry& registry = DefaultRegistry(),
                                 Args&&... args) {
  auto instrument = std::make_shared<T>(std::forward<Args>(args)...);
  (void)registry.Register(name, instrument);
  return instrument;
}

/// The meter of that name, which is made if the name is free.
std::shared_ptr<Meter> GetOrRegisterMeter(const std::string& name,
                                          Registry& registry = DefaultRegistry());

/// The histogram of that name, which is made over a new sample if the name is free.
std::shared_ptr<Histogram> GetOrRegisterHistogramLazy(
    const std::string& name, const std::function<std::unique_ptr<Sample>()>& make_sample,
    Registry& registry = DefaultRegistry());

}  // namespace cv::metrics
