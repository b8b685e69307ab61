#pragma once

#include "base/metrics/registry.h"

namespace cv::evm {

/// Adds the instruments that a caller who processes a chain updates. Names that are taken keep
/// what they have.
void RegisterChainMetrics(metrics::Registry& registry = metrics::DefaultRegistry());

}  // namespace cv::evm
