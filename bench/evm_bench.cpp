/*
 * Counts the machine instructions of single EVM calls by running `statetest` under valgrind, and
 * registers a figure for each program and one for their geometric mean. The initialiser of
 * `figures` registers the benchmarks before `main` starts. Each benchmark writes a test file, runs
 * it with two repeat counts and stores the difference per call in the counter "call", which the
 * figures read afterwards. A failed run gives NaN, which passes through the arithmetic and is
 * printed as not measured.
 */
#include <cmath>

#include "base/text.h"
#include "support/figures.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/vectors.h"

// The machine instructions of one call without a tracer, as callgrind counts them in `statetest`,
// against those of the best published C++ interpreter when built by the same compiler.
namespace cv::bench {
namespace {

struct Program {
  std::string_view Name;
  // Picks one case from the test's "London" list.
  size_t DataIndex;
  double InstructionsToBeat;
};

constexpr Program kPrograms[] = {
    {"blake2b_huff", 1, 6.90e6}, {"blake2b_shifts", 0, 66.2e6}, {"sha1_divs", 1, 35.4e6},
    {"sha1_shifts", 1, 19.7e6},  {"snailtracer", 0, 314e6},     {"structarray_alloc", 0, 5.12e6},
    {"weierstrudel", 1, 15.7e6},
};

/// A state test file with just the program's one case.
std::string TestOf(const Program& program) {
  static const json::Value tests = test::LoadVectors("bench/main.json.gz");
  const json::Value test = tests[program.Name];
  // Doubled braces stand for literal ones in a format string, so only the single pairs are filled
  // in.
  return fmt::format(R"({{"{}":{{"env":{},"pre":{},"transaction":{},"post":{{"London":[{}]}}}}}})",
                     program.Name, test["env"], test["pre"], test["transaction"],
                     test["post"]["London"].At(program.DataIndex));
}

/// Of a whole run of `statetest`; not a number if that fails.
double CountInstructions(const Program& program, int repeat) {
  const test::TempDir dir;
  Must(WriteFile(dir / "test.json", TestOf(program)));
  const test::Outcome run =
      test::RunProgram({.Program = "valgrind",
                        .Args = {"--tool=callgrind", test::BuildDir() / "bin/statetest", "--repeat",
                                 std::to_string(repeat), "test.json"},
                        .Directory = dir.Name()});

  // The total follows this label. Two parts mean that the label occurs exactly once; stod then
  // reads the number at the start of the second and ignores the rest.
  const std::vector<std::string_view> parts = Split(run.Err, "Collected : ");
  return run.ExitStatus == 0 && parts.size() == 2 ? std::stod(std::string(parts[1])) : NAN;
}

void Callgrind(benchmark::State& state, const Program& program) {
  if (!std::filesystem::exists(test::VectorsDir())) {
    state.SkipWithError("no published vectors");
  }
  // KeepRunning returns false once SkipWithError was called, so the body is not entered then.
  while (state.KeepRunning()) {
    // What a run spends outside the calls cancels out. With 5 M instructions of start-up and 2 M a
    // call, this is (11 M - 7 M) / 2 = 2 M.
    state.counters["call"] = (CountInstructions(program, 3) - CountInstructions(program, 1)) / 2;
  }
}

std::string BenchmarkOf(const Program& program) {
  return fmt::format("Callgrind/{}", program.Name);
}

double Ratio(const Program& program) {
  return Counter(BenchmarkOf(program), "call") / program.InstructionsToBeat;
}

double GeometricMean() {
  double product = 1;
  for (const Program& program : kPrograms) {
    product *= Ratio(program);
  }
  // Ratios of 2 and 0.5 balance to 1 here, where their arithmetic mean would be 1.25.
  return std::pow(product, 1.0 / std::size(kPrograms));
}

const auto figures = [] {
  std::vector<Figure> all;
  // The elements have static storage, so the references that the figures keep stay valid after the
  // loop.
  for (const Program& program : kPrograms) {
    // One repetition is enough for a count, and overrides the five that `main` asks for by
    // default.
    benchmark::RegisterBenchmark(BenchmarkOf(program).c_str(), Callgrind, program)
        ->Iterations(1)
        ->Repetitions(1);
    all.emplace_back(fmt::format("EVM, {}: machine instructions / {:g} M", program.Name,
                                 program.InstructionsToBeat / 1e6),
                     Bound::kAtMost, 1.5, [&program] { return Ratio(program); });
  }
  all.emplace_back("EVM, geometric mean of those", Bound::kAtMost, 1.1, GeometricMean);
  return all;
}();

}  // namespace
}  // namespace cv::bench
