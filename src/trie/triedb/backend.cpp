/*
 * Gives the operations on layers and histories a default that fails, so that a backend without
 * them need not override anything and its callers get an error rather than a silent success.
 */
#include "trie/triedb/backend.h"

namespace cv::triedb {

Error NotSupported() { return Error("not supported"); }

Status Backend::Journal(const Hash&) { return NotSupported(); }

Status Backend::Disable() { return NotSupported(); }

Status Backend::Enable(const Hash&) { return NotSupported(); }

// A backend without histories answers with an error here, not with false.
Result<bool> Backend::Recoverable(const Hash&) const { return NotSupported(); }

Status Backend::Recover(const Hash&) { return NotSupported(); }

Status Backend::SetBufferSize(int64_t) { return NotSupported(); }

Result<HistoryStats> Backend::AccountHistory(const Address&, uint64_t, uint64_t) const {
  return NotSupported();
}

Result<HistoryStats> Backend::StorageHistory(const Address&, const Hash&, uint64_t,
                                             uint64_t) const {
  return NotSupported();
}

Result<Range> Backend::HistoryRange() const { return NotSupported(); }

}  // namespace cv::triedb
