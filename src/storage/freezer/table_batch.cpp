/*
 * Gathers items in memory and passes them to the table in two steps. Large buffers are written
 * early, and `Commit` writes the rest and publishes it all with the index entries. Meanwhile
 * `end_` and `next_` run ahead of the table, until `Reset` takes them back to it.
 */
#include "storage/freezer/compression.h"
#include "storage/freezer/table.h"

namespace cv::storage {
namespace {

/// Data is written once there is more than this. It is synced and indexed only by the commit,
/// which spares a long append two waits for the disk each time.
constexpr size_t kBufferLimit = size_t{2} << 20;

}  // namespace

void FreezerTable::Batch::Reset() {
  if (std::exchange(wrote_ahead_, false)) {
    table_.DropUnpublished();
  }
  data_.clear();
  entries_.clear();
  end_ = table_.WriterHead();
  next_ = table_.Items();
  total_bytes_ = 0;
}

Status FreezerTable::Batch::AppendRaw(uint64_t number, ByteView blob) {
  if (number != next_) {
    return Errorf("{}: have {} want {}", ErrOutOrderInsertion, number, next_);
  }

  const TableOptions& options = table_.options_;
  const ByteView stored = options.NoCompression ? blob : Compress(blob, compressed_);
  if (std::max(blob.size(), stored.size()) > UINT32_MAX) {
    return Errorf("item of {} bytes is too large for table {}", blob.size(), options.Name);
  }

  // With a limit of 1000 and the end at offset 900, an item of 100 stored bytes still fits, and
  // one of 101 starts the next file. The commit in between keeps each `Publish` within one data
  // file, the one it syncs.
  if (end_.Offset + stored.size() > options.MaxFileSize) {
    if (end_.FileNum == UINT16_MAX) {
      return Errorf("table {} has no data file numbers left", options.Name);
    }
    CV_TRY(Commit());
    end_ = {static_cast<uint16_t>(end_.FileNum + 1), 0};
  }

  cv::Append(data_, stored);
  end_.Offset += stored.size();
  end_.AppendTo(entries_);
  total_bytes_ += stored.size();
  ++next_;
  return data_.size() > kBufferLimit ? ResetOnFailure(WriteBuffer()) : Status();
}

Status FreezerTable::Batch::Commit() {
  if (entries_.empty()) {
    return {};
  }
  CV_TRY(ResetOnFailure(WriteBuffer()));
  CV_TRY(ResetOnFailure(table_.Publish(end_, entries_)));
  entries_.clear();
  wrote_ahead_ = false;
  return {};
}

Status FreezerTable::Batch::WriteBuffer() {
  // Set before the write, since even a failed one can leave bytes in the file.
  wrote_ahead_ = true;
  // `end_` already counts the buffer: an end of 500 with 200 bytes buffered means a start at 300.
  const IndexEntry start{end_.FileNum, static_cast<uint32_t>(end_.Offset - data_.size())};
  CV_TRY(table_.WriteData(start, data_));
  data_.clear();
  return {};
}

Status FreezerTable::Batch::ResetOnFailure(Status status) {
  if (!status) {
    Reset();
  }
  return status;
}

}  // namespace cv::storage
