/*
 * Works out how long a retry waits: BackoffPause gives a pause of our own, and RefuseAskedPause
 * tells whether one that the other side asked for can be waited out.
 */
#include "net/retry.h"

#include "base/duration.h"
#include "base/random.h"

namespace cv::retry {

Duration BackoffPause(const Backoff& backoff, int attempt) {
  // Doubling a pause that is at its longest already would only overflow.
  Duration pause = backoff.First;
  for (int i = 0; i < attempt && pause < backoff.Longest; ++i) {
    pause *= 2;
  }
  // The last doubling may overshoot: 3 s grows to 6 and then 12, which is cut to 8.
  pause = std::min(pause, backoff.Longest);

  thread_local FastRandom random =
      FastRandom::From(SystemRandom)
          .value_or(
              FastRandom(static_cast<uint64_t>(Clock::System().Now().time_since_epoch().count())));
  const auto half = static_cast<uint64_t>(pause.count() / 2);
  // With the default bounds attempt 2 has 1 s, so the result lies between 500 ms and 1 s.
  return pause - Duration(half == 0 ? 0 : static_cast<Duration::rep>(random() % (half + 1)));
}

std::optional<std::string> RefuseAskedPause(const Context& context, const Backoff& backoff,
                                            const Pause& asked) {
  const std::string as_asked = asked.Asked.empty() ? FormatDuration(asked.Least) : asked.Asked;
  // Tested before the deadline, so that when both are exceeded the reason fits the `PauseRefused`
  // that WithBackoff makes of it.
  if (asked.Least > backoff.LongestAsked) {
    return fmt::format("the node asked to wait {}, longer than the {} that the tool waits for it",
                       as_asked, FormatDuration(backoff.LongestAsked));
  }
  const TimePoint deadline = context.Deadline();
  if (context.GetClock().After(asked.Least) > deadline) {
    return fmt::format("the node asked to wait {}, longer than the {} left before the deadline",
                       as_asked, FormatDuration(deadline - context.Now()));
  }
  return std::nullopt;
}

}  // namespace cv::retry
