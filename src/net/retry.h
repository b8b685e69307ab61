#pragma once

#include <optional>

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
/// context ends, whose error is then the result. A failure for which `is_final` holds is the result
/// at once, as it is.
template <class Operation>
std::invoke_result_t<Operation> Do(const Context& context, int max_attempts,
                                   const Strategy& strategy, Operation operation,
                                   const std::function<bool(const Error&)>& is_final = {}) {
  if (max_attempts < 1) {
    return Errorf("need at least 1 attempt to run op, but have {} max attempts", max_attempts);
  }

  CV_TRY(context.Err());
  for (int attempt = 0;; ++attempt) {
    auto result = operation();
    if (result || (is_final && is_final(result.error()))) {
      return result;
    }
    if (attempt + 1 == max_attempts) {
      return ErrorFrom(FailedPermanently{max_attempts, result.error()}, {result.error()});
    }
    CV_TRY(context.Sleep(strategy(attempt)));
  }
}

/// Bounds of the retries of a request that may be made again at will.
struct Backoff {
  int Attempts = 5;
  Duration First = std::chrono::milliseconds(250);  ///< Doubled after each attempt.
  Duration Longest = std::chrono::seconds(8);       ///< No pause of ours is longer.
  Duration LongestAsked = std::chrono::minutes(5);  ///< Nor one that the other side asks for.
};

/// The least pause before a failure is tried again, as its answer asked for it.
struct Pause {
  Duration Least{};
  std::string Asked;  ///< How the answer put it, for a message; empty if it asked for nothing.
};

/// The detail of a failure whose answer asked for a longer pause than the tool ever makes
/// (`Backoff::LongestAsked`): the other side won't take the request within any time that a caller
/// has. It reads as the reason and the failure, which stays its cause.
struct PauseRefused {
  std::string Text;

  std::string String() const { return Text; }
};

/// Whether a failure may be tried again, and if so the least pause that its answer asked for.
using Judge = std::function<std::optional<Pause>(const Error&)>;

/// The pause after `attempt` (the first has the number zero): `First` doubled so many times and cut
/// to `Longest`, of which a random part up to a half is left out, so that clients that failed
/// together don't come back together.
Duration BackoffPause(const Backoff& backoff, int attempt);

/// Why a pause that the other side asked for is not waited out, if it isn't: it is longer than
/// `LongestAsked` or ends past the context's deadline. The reason names the pause as it was asked.
std::optional<std::string> RefuseAskedPause(const Context& context, const Backoff& backoff,
                                            const Pause& asked);

/// Runs an operation until it succeeds, its failure may not be tried again, the attempts are used
/// up, or the pause would end past the context's deadline. Gives the operation's last result: a
/// caller sees the failure of the request, not that of the retries. A failure whose answer asked
/// for a longer wait than the tool makes is wrapped in one that says so: a `PauseRefused` if it is
/// longer than the tool makes at all.
template <class Operation>
std::invoke_result_t<Operation> WithBackoff(const Context& context, const Backoff& backoff,
                                            const Judge& judge, Operation operation) {
  for (int attempt = 0;; ++attempt) {
    auto result = operation();
    if (result || attempt + 1 >= backoff.Attempts || !context.Err()) {
      return result;
    }
    const std::optional<Pause> asked = judge(result.error());
    if (!asked) {
      return result;
    }
    if (const std::optional<std::string> refusal = RefuseAskedPause(context, backoff, *asked)) {
      // One that fits in the tool's bounds, though not in this request's time, may be waited for
      // by a caller that tries again later.
      return asked->Least > backoff.LongestAsked
                 ? ErrorFrom(PauseRefused{fmt::format("{}: {}", *refusal, result.error().String())},
                             {result.error()})
                 : result.error().Wrap(*refusal);
    }
    const Duration pause = std::max(asked->Least, BackoffPause(backoff, attempt));
    if (context.GetClock().After(pause) > context.Deadline() || !context.Sleep(pause)) {
      return result;
    }
  }
}

}  // namespace cv::retry
