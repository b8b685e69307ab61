#include "storage/freezer/compression.h"
#include "storage/freezer/table.h"

namespace cv::storage {
namespace {

/// A batch is written once it holds more data than this.
constexpr size_t kBufferLimit = size_t{2} << 20;

}  // namespace

void FreezerTable::Batch::Reset() {
  data_.clear();
  entries_.clear();
  end_ = table_.head_;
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
  return data_.size() > kBufferLimit ? Commit() : Status();
}

Status FreezerTable::Batch::Commit() {
  if (!entries_.empty()) {
    CV_TRY(table_.Append(end_.FileNum, data_, entries_));
    data_.clear();
    entries_.clear();
  }
  return {};
}

}  // namespace cv::storage
