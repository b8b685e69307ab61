/*
 * Looks up a range of items in the index, reads their stored bytes file by file, and splits them
 * into items again. The byte limit is applied twice, to the stored sizes before reading and to the
 * final sizes after decompression. The lock covers the index and the file reads, and is released
 * before the costly decompression.
 */
#include "base/mutex.h"
#include "storage/freezer/byte_budget.h"
#include "storage/freezer/compression.h"
#include "storage/freezer/table.h"

namespace cv::storage {
namespace {

/// The leading boundaries whose items fit into `max_bytes`.
std::span<const IndexEntry> Limit(std::span<const IndexEntry> boundaries, uint64_t max_bytes) {
  ByteBudget budget(max_bytes);
  // A boundary stands before the first item and after each one, so n items take n + 1 boundaries.
  // A result of one boundary means no items.
  size_t count = 1;
  while (count < boundaries.size() &&
         budget.Admit(boundaries[count].BytesSince(boundaries[count - 1]))) {
    ++count;
  }
  return boundaries.first(count);
}

Result<std::vector<Bytes>> Split(ByteView stored, std::span<const IndexEntry> boundaries,
                                 bool compressed, uint64_t max_bytes) {
  std::vector<Bytes> items;
  ByteBudget budget(max_bytes);
  for (size_t i = 1; i < boundaries.size(); ++i) {
    const ByteView piece = stored.first(boundaries[i].BytesSince(boundaries[i - 1]));
    stored = stored.subspan(piece.size());

    Bytes item = compressed ? CV_TRY(Decompress(piece)) : CopyBytes(piece);
    if (!budget.Admit(item.size())) {
      break;
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

Result<std::vector<Bytes>> FreezerTable::RetrieveItems(uint64_t start, uint64_t count,
                                                       uint64_t max_bytes) const {
  ReaderLock lock(mutex_);
  if (!index_.IsOpen()) {
    return ErrClosed;
  }
  if (start < hidden_ || start >= index_.End() || count == 0) {
    return ErrOutOfBounds;
  }

  const std::vector<IndexEntry> asked =
      CV_TRY(index_.Boundaries(start, std::min(count, index_.End() - start)));
  const std::span<const IndexEntry> boundaries = Limit(asked, max_bytes);
  // Lengths are differences between neighbouring boundaries, so one that is out of order would
  // give a wrong length. It is caught here, before any data is read.
  if (const auto misplaced = std::ranges::is_sorted_until(boundaries);
      misplaced != boundaries.end()) {
    return Corrupted(misplaced->FileNum);
  }
  const Bytes stored = CV_TRY(ReadStored(boundaries));
  lock.unlock();

  options_.Metrics.Read->Mark(std::ssize(stored));
  return Split(stored, boundaries, !options_.NoCompression, max_bytes);
}

/// Reads all the items of one data file at once.
Result<Bytes> FreezerTable::ReadStored(std::span<const IndexEntry> boundaries) const {
  Bytes stored;
  IndexEntry before = boundaries.front();
  for (size_t i = 1; i < boundaries.size(); ++i) {
    const IndexEntry end = boundaries[i];
    // Goes on to the last boundary in the same file. From offset 100 in file 2, boundaries at 150
    // and 220 there and at 40 in file 3 make two reads: 120 bytes at offset 100 of file 2, then 40
    // bytes at offset 0 of file 3.
    if (i + 1 < boundaries.size() && boundaries[i + 1].FileNum == end.FileNum) {
      continue;
    }
    const uint32_t size = end.BytesSince(before);
    cv::Append(stored, CV_TRY(data_.Read(end.FileNum, end.Offset - size, size)));
    before = end;
  }
  return stored;
}

}  // namespace cv::storage
