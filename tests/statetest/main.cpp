/*
 * Runs the tests under the given paths and prints totals; the exit status is 0 only if some case
 * passed and none failed, and 2 for wrong usage.
 */
#include "base/text.h"
#include "statetest/runner.h"

int main(int argc, char** argv) {
  std::vector<cv::Path> paths;
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != std::string_view("--repeat")) {
      paths.emplace_back(argv[i]);
    } else {
      // A missing or malformed count becomes 0, which the check below rejects.
      repeat = ++i < argc ? cv::ParseInteger<int>(argv[i]).value_or(0) : 0;
    }
  }
  if (paths.empty() || repeat < 1) {
    fmt::print(stderr, "usage: statetest [--repeat N] PATH...\n");
    return 2;
  }

  cv::statetest::Runner runner(repeat);
  runner.Run(paths);
  fmt::print("{} passed, {} failed\n", runner.Passed(), runner.Failed());
  return runner.Passed() > 0 && runner.Failed() == 0 ? 0 : 1;
}
