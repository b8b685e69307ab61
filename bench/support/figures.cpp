/*
 * Runs a program's benchmarks and turns their best times into table rows. Figures add their rows
 * during static initialisation, before `main`. `main` then runs the benchmarks, whose reporter
 * fills `best_runs`, and only afterwards measures the rows, which read from that map. Measured any
 * earlier, they would find no runs and come out as NaN.
 */
#include "support/figures.h"

#include <cmath>
#include <map>
#include <vector>

#include <fmt/format.h>

namespace cv::bench {
namespace {

using Run = benchmark::BenchmarkReporter::Run;

struct Row {
  std::string Title;
  bench::Bound Bound;
  double Target;
  std::function<double()> Measure;
};

// A static local is created on first use. Figures in other source files may be constructed before
// the globals of this one, so a plain global might not exist yet.
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

std::map<std::string, Run> best_runs;

// The accumulated time covers all iterations of a run: 0.5 s over 1,000 iterations gives 0.0005 s.
double SecondsOf(const Run& run) {
  return run.real_accumulated_time / static_cast<double>(run.iterations);
}

/// Keeps the fastest repetition of each benchmark: other load only ever adds time.
class BestRunReporter final : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Leaves out aggregates such as the mean, and runs that failed. A benchmark with no good run
      // gets no entry, so its figures are NaN.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) {
        continue;
      }
      const std::string& arguments = run.run_name.args;
      // Made of function name and arguments alone, without the suffixes for iterations or
      // repetitions that a full name carries, so figures can ask for "Stage/50".
      const std::string name =
          run.run_name.function_name + (arguments.empty() ? "" : "/") + arguments;
      // Inserts only if the name is new; the first run is then its own best. The whole run is
      // kept, so its counters belong to the time reported.
      Run& best = best_runs.try_emplace(name, run).first->second;
      if (SecondsOf(run) < SecondsOf(best)) {
        best = run;
      }
    }
  }
};

void PrintRow(const Row& row) {
  const double value = row.Measure();
  const bool at_most = row.Bound == Bound::kAtMost;
  const bool reached = at_most ? value <= row.Target : value >= row.Target;
  // NaN has to be tested first: it compares false with any target and would pass for a miss.
  const char* verdict = std::isnan(value) ? "not measured" : reached ? "reached" : "MISSED";
  fmt::print("| {:<66} | {:>8.4g} | {} {:<6.4g} | {:<12} |\n", row.Title, value,
             at_most ? "<=" : ">=", row.Target, verdict);
}

}  // namespace

double Seconds(const std::string& benchmark) {
  const auto run = best_runs.find(benchmark);
  return run == best_runs.end() ? NAN : SecondsOf(run->second);
}

// Only an unknown benchmark gives NaN; a known one without this counter makes at() throw.
double Counter(const std::string& benchmark, const std::string& counter) {
  const auto run = best_runs.find(benchmark);
  return run == best_runs.end() ? NAN : run->second.counters.at(counter).value;
}

Figure::Figure(std::string title, Bound bound, double target, std::function<double()> measure) {
  Rows().push_back({std::move(title), bound, target, std::move(measure)});
}

}  // namespace cv::bench

int main(int argc, char** argv) {
  std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_min_time=0.1",
                            "--benchmark_enable_random_interleaving=true"};
  std::vector<char*> arguments = {argv[0]};
  for (std::string& flag : defaults) {
    arguments.push_back(flag.data());
  }
  // Placed after the defaults, so that a flag given on the command line overrides the one here.
  arguments.insert(arguments.end(), argv + 1, argv + argc);

  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  cv::bench::BestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  for (const auto& [name, run] : cv::bench::best_runs) {
    fmt::print(stderr, "{:<48} {:>14.3f} us\n", name, 1e6 * cv::bench::SecondsOf(run));
  }
  for (const auto& row : cv::bench::Rows()) {
    cv::bench::PrintRow(row);
  }
}
