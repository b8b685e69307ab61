/*
 * Counts each call in gauges and records its duration twice, in a timer for all calls and in a
 * histogram for its method and outcome.
 */
#include "net/rpc/metrics.h"

#include "base/metrics/registry.h"

namespace cv::rpc {

void RecordCall(std::string_view method, bool succeeded, Duration elapsed) {
  // Being static, these are registered by the first call and shared by all later ones.
  static const auto requests = metrics::NewRegistered<metrics::Gauge>("rpc/requests");
  static const auto successes = metrics::NewRegistered<metrics::Gauge>("rpc/success");
  static const auto failures = metrics::NewRegistered<metrics::Gauge>("rpc/failure");
  static const auto durations = metrics::NewRegistered<metrics::Timer>("rpc/duration/all");

  requests->Inc(1);
  (succeeded ? successes : failures)->Inc(1);
  durations->Update(elapsed);

  const auto make_sample = [] {
    return metrics::ResettingSample(std::make_unique<metrics::ExpDecaySample>(1028, 0.015));
  };
  // A successful "a_b" goes to "rpc/duration/a_b/success". The name varies by call, so this
  // histogram can't be a static like the others.
  const auto name = fmt::format("rpc/duration/{}/{}", method, succeeded ? "success" : "failure");
  metrics::GetOrRegisterHistogramLazy(name, make_sample)->Update(elapsed.count());
}

}  // namespace cv::rpc
