#pragma once

#include <optional>

#include "base/clock.h"
#include "state/snapshot/snapshot.h"
#include "storage/key_value.h"

// How far generation has come.
namespace cv::snapshot {

/// The last key whose flat entry is final: empty, an account's hash, or that and a slot's hash.
/// Absent once generation is complete.
using Marker = std::optional<Bytes>;

inline bool Covers(const Marker& marker, const Key& key) {
  return !marker || Compare(key.Joined(), *marker) <= 0;
}

/// What one generation has done, over all the times that it was resumed.
struct GeneratorStats {
  explicit GeneratorStats(const cv::Clock& clock) : Clock(&clock), Start(clock.Now()) {}

  const cv::Clock* Clock;
  TimePoint Start;
  uint64_t Accounts = 0;
  uint64_t Slots = 0;
  uint64_t Dangling = 0;  ///< Slots that were removed because no account owned them.
  uint64_t Storage = 0;   ///< Bytes of flat keys and values.

  Duration Elapsed() const { return Clock->Now() - Start; }
  void Log(std::string_view message, const Hash& root, ByteView marker) const;
};

/// Writes the progress record. Without statistics, its counters are zero.
void JournalProgress(storage::KeyValueWriter& db, const Marker& marker,
                     const std::optional<GeneratorStats>& stats);

/// Where a hash lies among all hashes, as a number out of 2^64.
inline uint64_t PositionOf(ByteView hash) { return LoadBigEndian<uint64_t>(hash.data()); }

/// How long the way `left` will take, if the way `done` took `elapsed`.
Duration EstimateTime(uint64_t done, uint64_t left, Duration elapsed);

}  // namespace cv::snapshot
