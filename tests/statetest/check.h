#pragma once

#include "state/database.h"
#include "statetest/fixture.h"

namespace cv::statetest {

/// Checks the cases of one test, which all start from the same committed state.
class Checker {
 public:
  explicit Checker(const Test& test);

  Status LoadPreState();

  /// Several threads may check cases at once.
  Status Check(std::string_view fork_name, const Case& expected, int repeat);

 private:
  const Test& test_;
  triedb::Database tries_;
  state::Database database_{tries_};
  Hash pre_root_;
};

}  // namespace cv::statetest
