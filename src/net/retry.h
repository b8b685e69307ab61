#pragma once

#include "base/context.h"

namespace cv::retry {

/// The pause after an attempt; the first has the number zero.
using Strategy = std::function<Duration(int attempt)>;

inline Strategy Fixed(Duration pause) {
  return [pause](int) { return pause; };
}

/// The detail of the error for an operation that failed every time.
struct FailedPermanently {
  int Attempts = 0;
  Error LastErr;

  std::string String() const {
    return fmt::format("operation failed permanently after {} attempts: {}", Attempts, LastErr);
  }
};

/// Runs an operation that gives a `Result` until it succeeds, the attempts are used up, or the
/// context ends, whose error is then the result.
template <class Operation>
std::invoke_result_t<Operation> Do(const Context& context, int max_attempts,
                                   const Strategy& strategy, Operation operation) {
  if (max_attempts < 1) {
    return Errorf("need at least 1 attempt to run op, but have {} max attempts", max_attempts);
  }

  CV_TRY(context.Err());
  for (int attempt = 0;; ++attempt) {
    auto result = operation();
    if (result) {
      return result;
    }
    if (attempt + 1 == max_attempts) {
      return ErrorFrom(FailedPermanently{max_attempts, result.error()}, {result.error()});
    }
    CV_TRY(context.Sleep(strategy(attempt)));
  }
}

}  // namespace cv::retry
