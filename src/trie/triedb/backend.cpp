#include "trie/triedb/backend.h"

namespace cv::triedb {
Status Backend::Journal(const Hash&) { return ErrNotSupported; }

Status Backend::Disable() { return ErrNotSupported; }

Status Backend::Enable(const Hash&) { return ErrNotSupported; }

Result<bool> Backend::Recoverable(const Hash&) const { return ErrNotSupported; }

Status Backend::Recover(const Hash&) { return ErrNotSupported; }

Status Backend::SetBufferSize(int64_t) { return ErrNotSupported; }

Result<HistoryStats> Backend::AccountHistory(const Address&, uint64_t, uint64_t) const {
  return ErrNotSupported;
}

Result<HistoryStats> Backend::StorageHistory(const Address&, const Hash&, uint64_t,
                                             uint64_t) const {
  return ErrNotSupported;
}

Result<Range> Backend::HistoryRange() const { return ErrNotSupported; }

}  // namespace cv::triedb
