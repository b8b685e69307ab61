/*
 * Keeps texts and a health status behind their mutexes and hands out copies, so a reader is
 * unaffected by later updates.
 */
#include "base/metrics/gauges.h"

#include "base/json/encode.h"

namespace cv::metrics {

std::string GaugeInfoValue::String() const { return json::Marshal(*this).value_or(""); }

void GaugeInfo::Update(GaugeInfoValue value) {
  if (IsLive()) {
    const MutexLock lock(mutex_);
    value_ = std::move(value);
  }
}

GaugeInfoValue GaugeInfo::Value() const {
  const MutexLock lock(mutex_);
  return value_;
}

Status Healthcheck::Error() const {
  const MutexLock lock(mutex_);
  return health_;
}

Readings Healthcheck::Read() {
  // The probe finishes before `Set` takes the lock, so a slow one does not block `Error`.
  Check();
  if (const Status health = Error(); !health) {
    return {{"error", std::string(health.error().String())}};
  }
  return {{"error", nullptr}};
}

void Healthcheck::Set(Status health) {
  const MutexLock lock(mutex_);
  health_ = std::move(health);
}

}  // namespace cv::metrics
