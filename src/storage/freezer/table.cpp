/*
 * Changes a table that is already open: it publishes appended data, cuts either end, syncs and
 * closes. A batch puts data behind the head with `WriteData`, where readers don't look, and
 * `Publish` then makes it count by extending the index and moving the head under the lock. The
 * public cuts go through `Shrink`, which measures the table before and after to keep the size
 * gauge in step.
 */
#include "storage/freezer/table.h"

#include <fcntl.h>

namespace cv::storage {

uint64_t FreezerTable::Items() const {
  const ReaderLock lock(mutex_);
  return index_.End();
}

uint64_t FreezerTable::Tail() const {
  const ReaderLock lock(mutex_);
  return hidden_;
}

Result<uint64_t> FreezerTable::Size() const {
  const ReaderLock lock(mutex_);
  return SizeLocked();
}

Result<uint64_t> FreezerTable::SizeLocked() const {
  if (!index_.IsOpen()) {
    return ErrClosed;
  }
  // With tail file 2, the head at offset 100 of file 4 and a `MaxFileSize` of 1000, files 2 and 3
  // count 2000 bytes and the head file 100.
  const uint64_t full_files = head_.FileNum - index_.TailFile();
  const uint64_t size = head_.Offset + full_files * options_.MaxFileSize + index_.Size();
  const uint64_t hidden_size = CV_TRY(index_.Boundary(hidden_)).Offset;

  // An oversized item can make the hidden bytes exceed what its file counts for.
  return size - std::min(size, hidden_size);
}

Status FreezerTable::WriteData(IndexEntry start, ByteView data) {
  // A batch that has moved on begins the next file at offset 0. Later buffers for that file start
  // behind the earlier ones and find it open, although `head_` names the old file until `Publish`.
  if (start.FileNum != head_.FileNum && start.Offset == 0) {
    File next = CV_TRY(data_.Open(start.FileNum, DataFiles::Access::kOverwrite));
    const WriterLock lock(mutex_);
    data_.Keep(start.FileNum, std::move(next));
  }

  // Readers stay within the index, so they needn't wait for this.
  File& file = data_.At(start.FileNum);
  CV_TRY(file.WriteAt(data, start.Offset));

  // Lets the disk work while the next data is gathered. The sync reports whatever goes wrong.
  sync_file_range(file.Descriptor(), start.Offset, std::ssize(data), SYNC_FILE_RANGE_WRITE);
  return {};
}

Status FreezerTable::Publish(IndexEntry end, ByteView entries) {
  // The data reaches the disk before the entries that point to it.
  CV_TRY(data_.At(end.FileNum).Sync());
  CV_TRY(index_.Stage(entries));

  const int64_t added = end.BytesSince(head_) + std::ssize(entries);
  options_.Metrics.Size->Inc(added);
  options_.Metrics.Write->Mark(added);

  const WriterLock lock(mutex_);
  index_.Extend(entries.size() / IndexEntry::kSize);
  head_ = end;
  return {};
}

void FreezerTable::DropUnpublished() {
  const WriterLock lock(mutex_);
  // The index has just the published entries, so cutting at its own end drops no item. It trims
  // the head file to the published end and removes a file begun after it.
  if (const Status cut = CutHead(index_.End()); !cut) {
    logger_.Error("Failed to undo append", "err", cut);
  }
}

Status FreezerTable::TruncateHead(uint64_t items) {
  const WriterLock lock(mutex_);
  if (items >= index_.End()) {
    return {};
  }
  if (items < hidden_) {
    return ErrTruncationBelowTail;
  }

  logger_.Log(index_.End() - items > 1 ? log::LevelWarn : log::LevelDebug,
              "Truncating freezer table", "items", index_.End(), "limit", items);
  return Shrink([&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return CutHead(items); });
}

Status FreezerTable::TruncateTail(uint64_t tail) {
  const WriterLock lock(mutex_);
  if (tail <= hidden_) {
    return {};
  }
  if (tail > index_.End()) {
    return ErrTruncationAboveHead;
  }
  return Shrink([&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return CutTail(tail); });
}

Status FreezerTable::Restart(uint64_t items) {
  const WriterLock lock(mutex_);
  return Shrink([&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) -> Status {
    CV_TRY(index_.Rewrite(head_.FileNum, items, /*keep=*/0));
    // Set directly, not through `CutTail`, because `items` may lie below the present tail. The
    // index has been emptied by now, which leaves `CutHead` to bring the data files in line.
    hidden_ = items;
    CV_TRY(metadata_.WriteTail(items));
    CV_TRY(metadata_.Sync());
    return CutHead(items);
  });
}

Status FreezerTable::Shrink(const std::function<Status()>& cut) {
  const uint64_t size_before = CV_TRY(SizeLocked());
  CV_TRY(cut());
  options_.Metrics.Size->Dec(static_cast<int64_t>(size_before - CV_TRY(SizeLocked())));
  return {};
}

Status FreezerTable::CutHead(uint64_t items) {
  const IndexEntry head = CV_TRY(index_.Boundary(items));
  if (head.FileNum < index_.TailFile() || head > head_) {
    return Corrupted(head.FileNum);
  }
  data_.Keep(head.FileNum, CV_TRY(data_.Open(head.FileNum, DataFiles::Access::kAppend)));

  // The index is cut and synced before the data shrinks. A crash in between leaves surplus data,
  // which the next opening trims; in the other order, entries would point beyond the end of their
  // file.
  CV_TRY(index_.Cut(items));
  head_ = head;
  CV_TRY(index_.Sync());

  data_.RemoveOutside(index_.TailFile(), head.FileNum);
  File& file = data_.At(head.FileNum);
  CV_TRY(file.Truncate(head.Offset));
  return file.Sync();
}

Status FreezerTable::CutTail(uint64_t tail) {
  // Item n ends at boundary n + 1, which names the file that holds it. For a `tail` of 7 and an
  // index end of 10, that is boundary 8. For a `tail` of 10 no item follows, so boundary 10 is
  // used and the head file stays.
  const uint16_t tail_file = CV_TRY(index_.Boundary(std::min(tail + 1, index_.End()))).FileNum;
  if (tail_file < index_.TailFile() || tail_file > head_.FileNum) {
    return Errorf("invalid index, tail-file {}, item-file {}", index_.TailFile(), tail_file);
  }

  CV_TRY(metadata_.WriteTail(tail));
  hidden_ = tail;
  if (tail_file == index_.TailFile()) {
    return {};
  }

  const uint64_t first = std::min(CV_TRY(index_.FirstItemOf(tail_file)), tail);
  // The new tail is synced before the index loses the entries below it. The data files go last,
  // once the index has stopped naming them.
  CV_TRY(metadata_.Sync());
  CV_TRY(index_.Rewrite(tail_file, first, index_.End() - first));
  data_.RemoveOutside(tail_file, head_.FileNum);
  return {};
}

Status FreezerTable::Sync() {
  const WriterLock lock(mutex_);
  return index_.IsOpen() ? SyncFiles().First() : ErrClosed;
}

Failures FreezerTable::SyncFiles() {
  Failures failures;
  if (!options_.ReadOnly) {
    failures.Note(index_.Sync());
    failures.Note(metadata_.Sync());
    failures.Note(data_.At(head_.FileNum).Sync());
  }
  return failures;
}

Status FreezerTable::Close() {
  const WriterLock lock(mutex_);
  if (!index_.IsOpen()) {
    return {};
  }

  Failures failures = SyncFiles();
  failures.Note(index_.Close());
  failures.Note(metadata_.Close());
  data_.Close(failures);
  return failures.All(JoinForm::kBracketed);
}

}  // namespace cv::storage
