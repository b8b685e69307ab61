#pragma once

#include <utility>

#include "base/address.h"
#include "base/result.h"

namespace cv::evm {

/// How a piece of code ended. Unlike a `Result`, a failure can have output: the reason of a revert.
struct [[nodiscard]] Outcome {
  Outcome() = default;
  Outcome(Bytes output) : Output(std::move(output)) {}
  Outcome(const FixedError& error) : Status(error) {}
  Outcome(Error error, Bytes output = {}) : Output(std::move(output)), Status(std::move(error)) {}

  /// Whether it failed with `error` itself, not with one that wraps it.
  bool FailedWith(const FixedError& error) const { return !Status && Status.error() == error; }

  Bytes Output;
  cv::Status Status;
};

struct [[nodiscard]] CallResult : Outcome {
  uint64_t GasLeft = 0;
};

struct [[nodiscard]] CreateResult : CallResult {
  /// Zero if the creation was refused before its init code could run.
  Address ContractAddress;
};

}  // namespace cv::evm
