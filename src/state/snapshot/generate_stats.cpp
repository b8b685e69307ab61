/*
 * Keeps running totals of the trie leaves handled while a state root is recomputed, and logs them
 * with an estimate of the time left. One mutex guards the totals and positions, so a log line
 * shows them as they stood at one moment.
 */
#include "state/snapshot/generate_stats.h"

#include "base/log/logger.h"
#include "state/snapshot/progress.h"

namespace cv::snapshot {

void GenerateStats::Progress(const Hash& owner, const Hash& head, uint64_t count) {
  const MutexLock lock(mutex_);
  if (owner.IsZero()) {
    accounts_ += count;
    head_ = head;
  } else {
    slots_ += count;
    // The first report of a storage trie sets its start time. Later ones find the entry in place
    // and move its head alone.
    contracts_.try_emplace(owner, Contract{.Start = clock_.Now()}).first->second.Head = head;
  }
}

void GenerateStats::Finish(const Hash& owner, uint64_t count) {
  const MutexLock lock(mutex_);
  (owner.IsZero() ? accounts_ : slots_) += count;
  // Does nothing for the account trie, which has no entry here.
  contracts_.erase(owner);
}

void GenerateStats::Report() const {
  const MutexLock lock(mutex_);
  const auto write = [&](const auto&... more) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    log::Info("Iterating state snapshot", "accounts", accounts_, "slots", slots_, "elapsed",
              PrettyDuration{clock_.Now() - start_}, more...);
  };
  if (const std::optional<Duration> left = TimeLeft()) {
    write("eta", PrettyDuration{*left});
  } else {
    write();
  }
}

void GenerateStats::ReportDone() const {
  const MutexLock lock(mutex_);
  const PrettyDuration elapsed{clock_.Now() - start_};
  if (slots_ > 0) {
    log::Info("Iterated snapshot", "accounts", accounts_, "slots", slots_, "elapsed", elapsed);
  } else {
    log::Info("Iterated snapshot", "accounts", accounts_, "elapsed", elapsed);
  }
}

std::optional<Duration> GenerateStats::TimeLeft() const {
  // Without accounts there is no rate to go by, and the divisions below would be by zero.
  if (accounts_ == 0) {
    return std::nullopt;
  }

  const TimePoint now = clock_.Now();
  Duration left{};
  const uint64_t position = PositionOf(head_);
  if (const uint64_t done = position / accounts_; done > 0) {
    // Hashes spread evenly, so the position in the key space measures progress. With the head at
    // 2^62 of 2^64, the parts done and left stand at 1 to 3, whatever the number of accounts.
    left = EstimateTime(done, (UINT64_MAX - position) / accounts_, now - start_);
  }
  for (const auto& [owner, contract] : contracts_) {
    if (const uint64_t done = PositionOf(contract.Head); done > 0) {
      // The storage tries run side by side, so the longest estimate decides, not the sum.
      left = std::max(left, EstimateTime(done, UINT64_MAX - done, now - contract.Start));
    }
  }
  return left;
}

}  // namespace cv::snapshot
