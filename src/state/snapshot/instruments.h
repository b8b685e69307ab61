#pragma once

#include "base/metrics/registry.h"
#include "state/snapshot/snapshot.h"

namespace cv::snapshot {

/// The instruments that exist once for accounts and once for slots.
struct KindInstruments {
  using Meter = std::shared_ptr<metrics::Meter>;
  using Counter = std::shared_ptr<metrics::Counter>;

  /// Of a place that reads may be answered from. `Read` and `Write` count bytes.
  struct Tier {
    Meter Hit, Miss, Inex, Read, Write;
  };

  std::string_view Kind;  ///< "account" or "storage".
  Tier Clean;             ///< The disk layer's cache.
  Tier Dirty;             ///< The diff layers.
  std::shared_ptr<metrics::Histogram> DirtyHitDepth;
  Meter BloomTrueHit, BloomFalseHit, BloomMiss;
  Meter FlushItem, FlushSize;
  Meter Generated, Recovered, Wiped, MissAll;
  Counter ProveTime, TrieReadTime, SnapReadTime, WriteTime;
};

struct Instruments {
  KindInstruments Account;
  KindInstruments Storage;
  KindInstruments::Meter Dangling, ProofSuccess, ProofFailure;
  KindInstruments::Counter CleanTime;
  std::shared_ptr<metrics::ResettingTimer> BloomIndex;
  std::shared_ptr<metrics::GaugeFloat64> BloomError;

  const KindInstruments& Of(const Key& key) const { return key.Slot ? Storage : Account; }
};

extern const Instruments instruments;

/// Gives what `action` gives, and adds the nanoseconds that it took to `counter`.
auto Timed(metrics::Counter& counter, const auto& action) {
  if (!counter.IsLive()) {
    return action();
  }
  const TimePoint start = Clock::System().Now();
  auto result = action();
  counter.Inc((Clock::System().Now() - start).count());
  return result;
}

}  // namespace cv::snapshot
