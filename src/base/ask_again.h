#pragma once

#include "base/context.h"

// The one schedule by which a question to a node that gave no verdict is asked again: the reader
// of L1 asks so, and the transaction manager so reads again an account's count that contradicts
// what the account saw mined. A node behind a balancer may give an answer of a replica that lags,
// or one that it gave an earlier request, several times in a row: pauses that grow let the
// replicas catch up, and the caller's context bounds them all.
namespace cv {

/// How often a question without a verdict is asked in all.
inline constexpr int kReadAttempts = 6;

/// The pause after the answer of attempt `attempt` (the first has the number zero): half a second,
/// doubled each time.
constexpr Duration ReadPause(int attempt) {
  return std::chrono::milliseconds(500) * (int64_t{1} << attempt);
}

}  // namespace cv
