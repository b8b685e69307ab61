/*
 * Opens a table and brings its index, data files and tail back into agreement. `Repair` works in a
 * fixed order: blank index entries go first, then the index and the head file are matched, then
 * the earlier files are checked, and last the tail is fitted to the items that remain. A read-only
 * table whose index and data disagree fails to open instead of being cut.
 */
#include "base/storage_size.h"
#include "storage/freezer/table.h"

namespace cv::storage {

Result<std::unique_ptr<FreezerTable>> FreezerTable::Open(TableOptions options) {
  CV_TRY(MakeDirectories(options.Directory));

  const std::string stem = options.Directory / options.Name;
  const std::string index_path = stem + (options.NoCompression ? ".ridx" : ".cidx");
  IndexFile index = CV_TRY(IndexFile::Open(index_path, options.ReadOnly));
  MetadataFile metadata = CV_TRY(MetadataFile::Open(stem + ".meta", options.ReadOnly));

  std::unique_ptr<FreezerTable> table(
      new FreezerTable(std::move(options), std::move(index), std::move(metadata)));
  {
    // No other thread can know the table yet, but `Repair` is declared to need the lock. The block
    // ends before `Size` is called, which takes the lock itself.
    const WriterLock lock(table->mutex_);
    CV_TRY(table->Repair());
  }
  table->options_.Metrics.Size->Inc(static_cast<int64_t>(CV_TRY(table->Size())));
  return table;
}

// Members are set up in the order of their declaration, so `options_` is filled before `logger_`
// and `data_` read it. The parameter has been moved from by then.
FreezerTable::FreezerTable(TableOptions options, IndexFile index, MetadataFile metadata)
    : options_(std::move(options)),
      logger_(log::New("database", options_.Directory, "table", options_.Name)),
      index_(std::move(index)),
      metadata_(std::move(metadata)),
      data_(options_.Directory / options_.Name, options_.NoCompression ? "rdat" : "cdat") {}

Status FreezerTable::Repair() {
  if (index_.Entries() > 1 && CV_TRY(index_.Boundary(index_.End())).Offset == 0) {
    logger_.Error("Corrupted index file detected", "lastOffset", 0, "indexes", index_.Entries());
  }

  bool repaired = CV_TRY(DropBlankEntries());
  repaired |= CV_TRY(ReconcileHead());
  if (CV_TRY(OpenEarlierFiles())) {
    CV_TRY(ReconcileHead());
    repaired = true;
  }
  CV_TRY(LoadTail());
  CV_TRY(SyncFiles().First());
  data_.RemoveOutside(index_.TailFile(), head_.FileNum);

  if (repaired) {
    logger_.Info("Chain freezer table opened", "items", index_.End(), "deleted", index_.First(),
                 "hidden", hidden_, "tailId", index_.TailFile(), "headId", head_.FileNum, "size",
                 head_.Offset);
  } else {
    logger_.Debug("Chain freezer table opened", "items", index_.End(), "size",
                  StorageSize(head_.Offset));
  }
  return {};
}

/// A crash can leave the index longer than what was written to it. Taken for an entry, the zeros
/// would put the head at the start of the first data file, and have all of that cut off.
Result<bool> FreezerTable::DropBlankEntries() {
  const uint64_t end = CV_TRY(index_.WrittenEnd());
  if (end == index_.End()) {
    return false;
  }
  if (options_.ReadOnly) {
    return Corrupted(0);
  }
  CV_TRY(index_.Cut(end));
  return true;
}

/// Cuts the index and the head file until they end at the same place.
Result<bool> FreezerTable::ReconcileHead() {
  const auto access = options_.ReadOnly ? DataFiles::Access::kRead : DataFiles::Access::kAppend;
  // Each round cuts one side and looks again. Say the last entries end at 300, 400 and 500, and
  // the file holds 420 bytes. The first round drops the entry for 500, the second truncates the
  // file to 400, and the third finds both equal and returns true. The file is opened anew each
  // time because a dropped entry can move the head into an earlier file.
  for (bool cut = false;; cut = true) {
    head_ = CV_TRY(index_.Boundary(index_.End()));
    if (head_.FileNum < index_.TailFile()) {
      return Corrupted(head_.FileNum);
    }
    data_.Keep(head_.FileNum, CV_TRY(data_.Open(head_.FileNum, access)));

    File& file = data_.At(head_.FileNum);
    const uint64_t stored = CV_TRY(file.Size());
    if (stored == head_.Offset) {
      return cut;
    }
    if (options_.ReadOnly) {
      return Corrupted(head_.FileNum);
    }

    if (stored > head_.Offset) {
      logger_.Warn("Truncating dangling head", "indexed", head_.Offset, "stored", stored);
      CV_TRY(file.Truncate(head_.Offset));
    } else {
      logger_.Warn("Truncating dangling indexes", "indexes", index_.Entries(), "indexed",
                   head_.Offset, "stored", stored);
      CV_TRY(index_.Cut(index_.End() - 1));
    }
  }
}

/// Opens the data files below the head. The index is cut after the first one that is too short.
Result<bool> FreezerTable::OpenEarlierFiles() {
  for (uint16_t num = index_.TailFile(); num < head_.FileNum; ++num) {
    data_.Keep(num, CV_TRY(data_.Open(num, DataFiles::Access::kRead)));

    // The first item of the next file is where the items of this one end. If file 3 begins with
    // item 50, boundary 50 is the end of item 49, and its offset tells how long file 2 must be.
    const uint64_t end = CV_TRY(index_.FirstItemOf(num + 1));
    const IndexEntry last = CV_TRY(index_.Boundary(end));
    if (last.FileNum == num && last.Offset > CV_TRY(data_.At(num).Size())) {
      if (options_.ReadOnly) {
        return Corrupted(num);
      }
      // All items of the later files go at once. `Repair` then calls `ReconcileHead` again, which
      // takes this file as the head and drops the entries that reach beyond its end.
      CV_TRY(index_.Cut(end));
      return true;
    }
  }
  return false;
}

Status FreezerTable::LoadTail() {
  const std::optional<uint64_t> stored = CV_TRY(metadata_.ReadTail());
  // A missing tail counts as 0, and one outside the index is moved to its nearer end. With items 8
  // to 19 in the index, whose end is 20, a stored 5 becomes 8 and a stored 25 becomes 20.
  hidden_ = std::clamp(stored.value_or(0), index_.First(), index_.End());
  if (stored == hidden_) {
    return {};
  }

  if (stored) {
    logger_.Warn("Updated virtual tail", "have", *stored, "now", hidden_);
  }
  return options_.ReadOnly ? Status() : metadata_.WriteTail(hidden_);
}

Error FreezerTable::Corrupted(uint16_t file_num) const {
  return Errorf("freezer table(path: {}, name: {}, num: {}) is corrupted",
                options_.Directory.native(), options_.Name, file_num);
}

}  // namespace cv::storage
