#include <numeric>

#include "e2e/workdir.h"
#include "support/figures.h"

// Whole programs, side by side.
namespace cv::test {
namespace {

/// Many single runs, since only the best counts and other load disturbs a process badly.
void SingleRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->Repetitions(15);
}

void Record(benchmark::State& state, const Outcome& outcome) {
  if (outcome.ExitStatus != 0) {
    Panic(outcome.Err);
  }
  state.counters["MB"] = static_cast<double>(outcome.PeakMemory) / 1e6;
}

void Apply(benchmark::State& state) {
  std::vector<int> ids(state.range());
  std::iota(ids.begin(), ids.end(), 901);

  const Workdir workdir;
  for (auto _ : state) {
    state.PauseTiming();
    workdir.Init(fmt::format("{}", fmt::join(ids, ",")));
    state.ResumeTiming();
    Record(state, workdir.Run({"apply"}));
  }
}
BENCHMARK(Apply)->Arg(1)->Arg(16)->Apply(SingleRuns);

/// Forge asks the compiler for its version even with nothing to compile, and solc-js takes longer
/// to answer than the script to run. This stand-in answers at once, as a native compiler would.
Path QuickCompiler(const TempDir& directory) {
  static const std::string version = RunProgram({SourceDir() / "scripts/solc", {"--version"}}).Out;
  const Path program = directory / "solc";
  Must(WriteFile(program, fmt::format("#!/bin/sh\necho '{}'\n", TrimSpace(version)), 0755));
  return program;
}

void ForgeScript(benchmark::State& state, bool quick_compiler) {
  const TempDir directory;
  const Variables variables =
      quick_compiler ? Variables{{"FOUNDRY_SOLC", QuickCompiler(directory)}} : Variables();
  for (auto _ : state) {
    Record(state, ForgeL2Genesis({}, directory / "dump.json", variables));
  }
}
BENCHMARK_CAPTURE(ForgeScript, installed, false)->Apply(SingleRuns);
BENCHMARK_CAPTURE(ForgeScript, quick, true)->Apply(SingleRuns);

void Version(benchmark::State& state, const Path& program) {
  for (auto _ : state) {
    Record(state, RunProgram({program, {"--version"}}));
  }
}
BENCHMARK_CAPTURE(Version, ours, BuildDir() / "bin/cv-deployer")->Apply(SingleRuns);
BENCHMARK_CAPTURE(Version, curl, "curl")->Apply(SingleRuns);

using bench::Bound;
using bench::Seconds;

const bench::Figure kFigures[] = {
    {"apply, one chain / forge script, L2 genesis alone, with solc-js", Bound::kAtMost, 1.0 / 3,
     [] { return Seconds("Apply/1") / Seconds("ForgeScript/installed"); }},
    {"the same, with a compiler that tells its version at once", Bound::kAtMost, 1.0 / 3,
     [] { return Seconds("Apply/1") / Seconds("ForgeScript/quick"); }},
    {"apply: 16 chains / one", Bound::kAtMost, 16,
     [] { return Seconds("Apply/16") / Seconds("Apply/1"); }},
    {"apply: peak MB, one chain", Bound::kAtMost, 150,
     [] { return bench::Counter("Apply/1", "MB"); }},
    {"apply: peak MB, 16 chains", Bound::kAtMost, 400,
     [] { return bench::Counter("Apply/16", "MB"); }},
    {"--version / curl --version", Bound::kAtMost, 1.5,
     [] { return Seconds("Version/ours") / Seconds("Version/curl"); }},
};

}  // namespace
}  // namespace cv::test
