/*
 * Answers what one account or storage slot held before each stored transition that changed it, and
 * which blocks can be asked about. The account and storage queries differ just in the selector
 * they pass to a shared loop, which clamps the asked ids, reads the histories one by one in rising
 * order and collects the selected values with their blocks. No state is kept between calls, and
 * the first failed read ends a query without partial results.
 */
#include "trie/triedb/pathdb/history_inspection.h"

#include "base/log/logger.h"
#include "trie/triedb/pathdb/history_store.h"

namespace cv::pathdb {
namespace {

constexpr std::chrono::seconds kProgressInterval(8);

/// Finds the inspected value among those that a transition overwrote, or gives null.
using Selector = std::function<const Bytes*(const trie::StateSet&)>;

// The result points into `map`, so it must not be used after the map is gone.
template <class Map>
const typename Map::mapped_type* Lookup(const Map& map, const typename Map::key_type& key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// A tail of 10 and a head of 100 give 11 to 99. A head of 0 is kept at 0, since stepping back from
// it would wrap round.
Result<Range> InspectableIDs(const storage::AncientReader& histories) {
  const uint64_t tail = CV_TRY(histories.Tail());
  const uint64_t head = CV_TRY(histories.Ancients());
  return Range{tail + 1, head == 0 ? 0 : head - 1};
}

// With 11 to 99 held, {0, 50} becomes 11 to 50 and {0, 0} becomes 11 to 99. A single id such as
// {50, 50} is refused like an empty range.
Result<Range> SanitizeRange(const storage::AncientReader& histories, Range asked) {
  const Range held = CV_TRY(InspectableIDs(histories));
  const Range ids{std::max(asked.First, held.First),
                  asked.Last == 0 ? held.Last : std::min(asked.Last, held.Last)};
  if (ids.First >= ids.Last) {
    return Errorf("range is invalid, first: {}, last: {}", ids.First, ids.Last);
  }
  return ids;
}

Result<HistoryStats> InspectHistory(const storage::AncientReader& histories, Range asked,
                                    const Clock& clock, const Selector& select) {
  const auto [first, last] = CV_TRY(SanitizeRange(histories, asked));
  const TimePoint start = clock.Now();
  TimePoint reported = start;

  HistoryStats stats;
  for (uint64_t id = first; id <= last; ++id) {
    const History history = CV_TRY(ReadHistory(histories, id));
    // Start and End tell which blocks were searched, even if nothing is selected in them.
    if (id == first) {
      stats.Start = history.Meta.Block;
    }
    stats.End = history.Meta.Block;
    // The pointer reaches into `history`, which ends with this pass of the loop, so the value is
    // copied out.
    if (const Bytes* origin = select(history.States)) {
      stats.Blocks.push_back(history.Meta.Block);
      stats.Origins.push_back(*origin);
    }

    if (const TimePoint now = clock.Now(); now - reported > kProgressInterval) {
      reported = now;
      const auto checked = static_cast<int64_t>(id - first + 1);
      const auto left = static_cast<int64_t>(last - id);
      // `checked` includes the current id, so the divisor is at least 1. With 200 checked in 16 s
      // and 600 left, 80 ms each makes 48 s.
      log::Info("Inspecting state history", "checked", checked, "left", left, "elapsed",
                PrettyDuration{now - start}, "eta", PrettyDuration{(now - start) / checked * left});
    }
  }

  log::Info("Inspected state history", "total", last - first + 1, "elapsed",
            PrettyDuration{clock.Now() - start});
  return stats;
}

}  // namespace

Result<HistoryStats> AccountHistory(const storage::AncientReader& histories, Range ids,
                                    const Address& address, const Clock& clock) {
  return InspectHistory(histories, ids, clock, [&](const trie::StateSet& states) {
    return Lookup(states.Accounts, address);
  });
}

Result<HistoryStats> StorageHistory(const storage::AncientReader& histories, Range ids,
                                    const Address& address, const Hash& slot, const Clock& clock) {
  return InspectHistory(histories, ids, clock, [&](const trie::StateSet& states) {
    const trie::StateSet::Slots* slots = Lookup(states.Storages, address);
    return slots == nullptr ? nullptr : Lookup(*slots, slot);
  });
}

Result<Range> HistoryRange(const storage::AncientReader& histories) {
  const Range ids = CV_TRY(InspectableIDs(histories));
  const uint64_t first = CV_TRY(ReadHistory(histories, ids.First)).Meta.Block;
  const uint64_t last = CV_TRY(ReadHistory(histories, ids.Last)).Meta.Block;
  return Range{first, last};
}

}  // namespace cv::pathdb
