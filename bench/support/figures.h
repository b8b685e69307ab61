#pragma once

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

// A benchmark program registers its benchmarks and the figures that follow from them. The `main`
// here runs the former several times, interleaved. Their times go to standard error, and the
// figures to standard output, as rows of the table that scripts/bench.sh puts together.
namespace cv::bench {

/// The best wall time of one iteration of a benchmark, by its full name, such as "Insert/1000".
double Seconds(const std::string& benchmark);

/// A counter of the run that gave that time.
double Counter(const std::string& benchmark, const std::string& counter);

enum class Bound { kAtMost, kAtLeast };

/// Registers a figure; define one at namespace scope.
struct Figure {
  Figure(std::string title, Bound bound, double target, std::function<double()> measure);
};

}  // namespace cv::bench
