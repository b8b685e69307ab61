/*
 * Registers a fixed set of named meters and gauges and a row of numbered counters, and hands back
 * the counters. One function does this for a given registry, the other once for the default
 * registry, keeping the result for later calls.
 */
#include "node/p2p/metrics.h"

namespace cv::p2p {
namespace {

constexpr size_t kBuckets = 17;

constexpr const char* kMeters[] = {
    "p2p/ingress",
    "p2p/egress",
    "p2p/dials/error/saturated",
    "p2p/dials/error/known",
    "p2p/dials/error/self",
    "p2p/dials/error/useless",
    "p2p/dials/error/id/unexpected",
    "p2p/dials/error/rlpx/enc",
    "p2p/dials/error/rlpx/proto",
    "discover/ingress",
    "discover/egress",
};

constexpr const char* kGaugesWhileOn[] = {"p2p/peers", "p2p/peers/inbound", "p2p/peers/outbound"};

constexpr const char* kMetersWhileOn[] = {
    "p2p/serves",        "p2p/serves/success",         "p2p/dials",
    "p2p/dials/success", "p2p/dials/error/connection",
};

}  // namespace

std::vector<std::shared_ptr<metrics::Counter>> RegisterMetrics(metrics::Registry& registry) {
  for (const char* name : kMeters) {
    metrics::GetOrRegisterMeter(name, registry);
  }
  // Asked only at registration. Switching metrics on after BucketCounters has run doesn't add
  // these instruments to the default registry.
  if (metrics::Enabled()) {
    for (const char* name : kGaugesWhileOn) {
      metrics::NewRegistered<metrics::Gauge>(name, registry);
    }
    for (const char* name : kMetersWhileOn) {
      metrics::GetOrRegisterMeter(name, registry);
    }
  }

  std::vector<std::shared_ptr<metrics::Counter>> buckets(kBuckets);
  // The index is both the place in the vector and the number in the name, from
  // discover/bucket/0/count to discover/bucket/16/count.
  for (size_t i = 0; i < kBuckets; ++i) {
    const std::string name = fmt::format("discover/bucket/{}/count", i);
    buckets[i] = metrics::NewRegistered<metrics::Counter>(name, registry);
  }
  return buckets;
}

const std::vector<std::shared_ptr<metrics::Counter>>& BucketCounters() {
  static const auto counters = RegisterMetrics(metrics::DefaultRegistry());
  return counters;
}

}  // namespace cv::p2p
