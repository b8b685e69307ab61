#pragma once

#include "base/metrics/registry.h"

namespace cv::p2p {

/// Registers the instruments named "p2p/..." and "discover/...", some of them only while metrics
/// are switched on. Gives the counters of the discovery table's buckets, in order.
std::vector<std::shared_ptr<metrics::Counter>> RegisterMetrics(metrics::Registry& registry);

/// The same for the default registry, done by the first call.
const std::vector<std::shared_ptr<metrics::Counter>>& BucketCounters();

}  // namespace cv::p2p
