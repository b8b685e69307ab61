/*
 * Collects test files, decodes them and checks their cases, going parallel at three levels: files,
 * tests within a file, and cases within a test. An error is reported at the level where it arises
 * and does not stop its siblings. A file or test that cannot be used therefore counts as one
 * failure, however many cases it holds.
 */
#include "statetest/runner.h"

#include "base/json/decode.h"
#include "base/output.h"
#include "base/tasks.h"
#include "statetest/check.h"

namespace cv::statetest {
namespace {

Status FindFiles(const Path& path, std::vector<Path>& files) {
  std::error_code error;
  // Whatever is not a folder is taken as a file, whatever its extension. A path that does not
  // exist lands here too, and fails later when it is read.
  if (!std::filesystem::is_directory(path, error)) {
    files.push_back(path);
    return {};
  }

  // On an error the iterator becomes the end iterator, so the loop stops and `error` tells this
  // apart from a finished search. Files found until then stay in the list and are still run.
  for (std::filesystem::recursive_directory_iterator entry(path, error), end; entry != end;
       entry.increment(error)) {
    const std::string& name = entry->path().native();
    if (name.ends_with(".json") || name.ends_with(".json.gz")) {
      files.push_back(entry->path());
    }
  }
  return error ? SystemError("search", error.value()) : Status();
}

}  // namespace

void Runner::Run(const std::vector<Path>& paths) {
  std::vector<Path> files;
  for (const Path& path : paths) {
    if (const Status found = FindFiles(path, files); !found) {
      Fail(path.native(), found.error());
    }
  }

  ParallelFor(files.size(), [&](size_t i) {
    if (const Status ran = RunFile(files[i]); !ran) {
      Fail(files[i].native(), ran.error());
    }
  });
}

Status Runner::RunFile(const Path& file) {
  const json::Value document = CV_TRY(json::Parse(CV_TRY(ReadDecompressed(file))));
  if (!document.IsObject()) {
    return Error("not an object of named tests");
  }

  // ParallelFor hands out indexes, so the members are gathered into a vector first.
  std::vector<json::Member> tests;
  for (const json::Member& test : document.Members()) {
    tests.push_back(test);
  }

  ParallelFor(tests.size(), [&](size_t i) {
    const std::string name = fmt::format("{}: {}", file.native(), tests[i].Key);
    const Result<Test> test = json::Decode<Test>(tests[i].Value);
    if (const Status ran = test ? RunTest(name, *test) : test.error(); !ran) {
      Fail(name, ran.error());
    }
  });
  return {};
}

Status Runner::RunTest(const std::string& name, const Test& test) {
  Checker checker(test);
  // Must finish before the cases start, since they all read the root that it sets.
  CV_TRY(checker.LoadPreState());

  // Flattens the forks into one list, so that cases of different forks share the same parallel
  // loop. The entries point into `test.Post`.
  std::vector<std::pair<std::string_view, const Case*>> cases;
  for (const auto& [fork, of_fork] : test.Post) {
    for (const Case& expected : of_fork) {
      cases.emplace_back(fork, &expected);
    }
  }

  ParallelFor(cases.size(), [&](size_t i) {
    const auto [fork, expected] = cases[i];
    if (const Status checked = checker.Check(fork, *expected, repeat_)) {
      ++passed_;
    } else {
      const auto [data, gas, value] = expected->Pick;
      Fail(fmt::format("{} {} d{}g{}v{}", name, fork, data, gas, value), checked.error());
    }
  });
  return {};
}

// Called from several threads: the counter is atomic, and each line goes out in a single print
// call.
void Runner::Fail(std::string_view name, const Error& error) {
  ++failed_;
  fmt::print("FAIL {}: {}\n", name, error);
}

}  // namespace cv::statetest
