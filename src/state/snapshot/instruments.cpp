/*
 * Builds the table of metrics for the snapshot code, once for accounts and once for slots, with a
 * few more that stand alone. Small helpers put the slash-separated names together, register an
 * instrument under each and hand back shared pointers. All of them end up in one constant, from
 * which `Of` in the header picks a half by key.
 */
#include "state/snapshot/instruments.h"

namespace cv::snapshot {
namespace {

// Joins the parts with slashes behind a fixed root, so `Name("clean", "account", "hit")` gives
// "state/snapshot/clean/account/hit". A part may hold slashes itself, as in `TimeCounter`.
std::string Name(const auto&... parts) {
  std::string name = "state/snapshot";
  (name.append("/").append(parts), ...);
  return name;
}

auto Meter(const auto&... parts) { return metrics::GetOrRegisterMeter(Name(parts...)); }

auto TimeCounter(std::string_view kind, std::string_view step) {
  return metrics::NewRegistered<metrics::Counter>(Name("generation/duration", kind, step));
}

KindInstruments::Tier RegisterTier(std::string_view tier, std::string_view kind) {
  return {.Hit = Meter(tier, kind, "hit"),
          .Miss = Meter(tier, kind, "miss"),
          .Inex = Meter(tier, kind, "inex"),
          .Read = Meter(tier, kind, "read"),
          .Write = Meter(tier, kind, "write")};
}

// `kind` becomes part of the names and is also kept as a view, so it must outlive the result. The
// calls below pass literals.
KindInstruments RegisterKind(std::string_view kind) {
  const auto sample = [] { return metrics::NewExpDecaySample(1028, 0.015); };
  return {
      .Kind = kind,
      .Clean = RegisterTier("clean", kind),
      .Dirty = RegisterTier("dirty", kind),
      .DirtyHitDepth =
          metrics::GetOrRegisterHistogramLazy(Name("dirty", kind, "hit/depth"), sample),
      .BloomTrueHit = Meter("bloom", kind, "truehit"),
      .BloomFalseHit = Meter("bloom", kind, "falsehit"),
      .BloomMiss = Meter("bloom", kind, "miss"),
      .FlushItem = Meter("flush", kind, "item"),
      .FlushSize = Meter("flush", kind, "size"),
      .Generated = Meter("generation", kind, "generated"),
      .Recovered = Meter("generation", kind, "recovered"),
      .Wiped = Meter("generation", kind, "wiped"),
      .MissAll = Meter("generation", kind, "missall"),
      .ProveTime = TimeCounter(kind, "prove"),
      .TrieReadTime = TimeCounter(kind, "trieread"),
      .SnapReadTime = TimeCounter(kind, "snapread"),
      .WriteTime = TimeCounter(kind, "write"),
  };
}

}  // namespace

// Filled during static initialisation, whose order across source files is not fixed, so
// initialisers of other globals must not rely on it.
const Instruments instruments{
    .Account = RegisterKind("account"),
    .Storage = RegisterKind("storage"),
    .Dangling = Meter("generation/storage/dangling"),
    .ProofSuccess = Meter("generation/proof/success"),
    .ProofFailure = Meter("generation/proof/failure"),
    .CleanTime = TimeCounter("storage", "clean"),
    .BloomIndex = metrics::NewRegistered<metrics::ResettingTimer>(Name("bloom/index")),
    .BloomError = metrics::NewRegistered<metrics::GaugeFloat64>(Name("bloom/error")),
};

}  // namespace cv::snapshot
