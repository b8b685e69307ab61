#pragma once

#include "base/file.h"

namespace cv::storage {

/// Where an item ends.
struct IndexEntry {
  static constexpr size_t kSize = 6;

  uint16_t FileNum = 0;
  uint32_t Offset = 0;

  /// How many bytes of this entry's file lie between the two entries.
  uint32_t BytesSince(IndexEntry before) const {
    return before.FileNum == FileNum ? Offset - before.Offset : Offset;
  }

  void AppendTo(Bytes& out) const;

  auto operator<=>(const IndexEntry&) const = default;
};

/// Tells where a freezer table's items `First()` to `End() - 1` lie. Not synchronised.
class IndexFile {
 public:
  /// Begins an empty file, and drops a torn last entry unless `read_only`.
  static Result<IndexFile> Open(const Path& path, bool read_only);

  bool IsOpen() const { return file_.IsOpen(); }
  uint16_t TailFile() const { return tail_.FileNum; }
  uint64_t First() const { return tail_.Offset; }
  uint64_t End() const { return First() + count_; }
  uint64_t Entries() const { return count_ + 1; }
  uint64_t Size() const { return Entries() * IndexEntry::kSize; }

  /// Where the items below `item` end, for `item` from `First()` to `End()`.
  Result<IndexEntry> Boundary(uint64_t item) const;

  /// The `count + 1` boundaries around the items from `start` on.
  Result<std::vector<IndexEntry>> Boundaries(uint64_t start, uint64_t count) const;

  /// The first item that lies in the given data file or a later one, or else `End()`.
  Result<uint64_t> FirstItemOf(uint16_t file_num) const;

  /// Where the closing run of all-zero entries begins, if a boundary that is not zero precedes it;
  /// or else `End()`. Offsets never fall, so such entries were never written.
  Result<uint64_t> WrittenEnd() const;

  /// Puts encoded entries on disk. They don't count until `Extend`, and `Cut(End())` removes them.
  Status Stage(ByteView entries);
  void Extend(uint64_t count) { count_ += count; }

  /// Drops the items from `end` on.
  Status Cut(uint64_t end);

  /// Atomically becomes the index that begins with item `first` in `tail_file`, and holds the
  /// last `keep` of the present entries. A failure leaves it usable.
  Status Rewrite(uint16_t tail_file, uint64_t first, uint64_t keep);

  Status Sync() { return file_.Sync(); }
  Status Close() { return file_.Close(); }

 private:
  Status CopyLast(uint64_t entries, File& out) const;

  File file_;
  IndexEntry tail_;  ///< The entry before those of the items. Its offset is `First()`.
  uint64_t count_ = 0;
};

}  // namespace cv::storage
