/*
 * Turns revisions into positions in the undo log and works out the dirty accounts from the entries
 * left in it. One touch is kept in a flag instead, since it must outlast its entry.
 */
#include "state/journal.h"

#include <atomic>

namespace cv::state {
namespace {

/// By an accident that became consensus, a touch of this precompile outlasts a revert.
constexpr Address kRipemd = HexToAddress("0x03");

}  // namespace

void Journal::Touch(const Address& address) {
  Append(change::Touch{{address}});
  ripemd_touched_ |= address == kRipemd;
}

Result<size_t> Journal::Rewind(evm::Revision revision) {
  // IDs only grow until `Reset`, so the marks are sorted by them. With marks 0, 1 and 2 at lengths
  // 0, 3 and 5, revision 1 gives 3 and leaves only mark 0.
  const auto mark = std::ranges::lower_bound(marks_, revision.ID, {}, &Mark::ID);
  if (revision.Epoch != epoch_ || mark == marks_.end() || mark->ID != revision.ID) {
    return Errorf("revision id {} cannot be reverted", revision.ID);
  }
  const size_t length = mark->Length;
  marks_.erase(mark, marks_.end());
  return length;
}

absl::flat_hash_set<Address> Journal::Dirties() const {
  absl::flat_hash_set<Address> dirties;
  const auto note = [&]<class Change>(const Change& entry) {
    if constexpr (std::derived_from<Change, change::OfAccount>) {
      dirties.insert(entry.Account);
    }
  };
  for (const change::Any& entry : entries_) {
    std::visit(note, entry);
  }

  if (ripemd_touched_) {
    dirties.insert(kRipemd);
  }
  return dirties;
}

void Journal::Reset() {
  static std::atomic<uint64_t> last_epoch;

  entries_.clear();
  marks_.clear();
  next_id_ = 0;
  // The counter is shared by all journals, so an epoch never comes from two resets.
  epoch_ = ++last_epoch;
  ripemd_touched_ = false;
}

}  // namespace cv::state
