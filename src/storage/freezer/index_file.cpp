/*
 * Keeps a table's item boundaries in a file of fixed-size entries: the first describes the tail,
 * and each later one marks where an item ends. Lookups turn item numbers into file positions
 * relative to `First()`. Appending takes two steps, `Stage` and then `Extend`, so that entries
 * count only once they are on disk. `Cut` shortens the file in place, whereas `Rewrite` builds a
 * synced copy and renames it over the old file.
 */
#include "storage/freezer/index_file.h"

#include "base/defer.h"
#include "storage/freezer/open_file.h"

namespace cv::storage {
namespace {

constexpr size_t kEntrySize = IndexEntry::kSize;
constexpr uint64_t kCopyChunkSize = uint64_t{1} << 20;
constexpr uint64_t kEntriesPerScan = 1024;

// Must mirror `AppendTo`: two bytes of file number, then four of offset, so `00 02 00 00 01 00` is
// offset 256 in file 2.
IndexEntry DecodeEntry(const uint8_t* in) {
  return {LoadBigEndian<uint16_t>(in), LoadBigEndian<uint32_t>(in + sizeof(uint16_t))};
}

}  // namespace

void IndexEntry::AppendTo(Bytes& out) const {
  AppendBigEndian(out, FileNum);
  AppendBigEndian(out, Offset);
}

Result<IndexFile> IndexFile::Open(const Path& path, bool read_only) {
  IndexFile index;
  index.file_ = CV_TRY(OpenFreezerFile(path, read_only));

  const uint64_t size = CV_TRY(index.file_.Size());
  if (size % kEntrySize != 0) {
    if (read_only) {
      return Errorf("index file(path: {}, name: {}) size is not a multiple of {}",
                    path.parent_path().native(), path.stem().native(), kEntrySize);
    }
    CV_TRY(index.file_.Truncate(size - size % kEntrySize));
  }

  std::array<uint8_t, kEntrySize> tail{};
  if (size < kEntrySize) {
    CV_TRY(index.file_.WriteAt(tail, 0));
  } else {
    CV_TRY(index.file_.ReadAt(tail, 0));
    index.tail_ = DecodeEntry(tail.data());
    // `size` may still include a torn rest, which the division drops: 20 bytes give 20 / 6 - 1 = 2
    // items.
    index.count_ = size / kEntrySize - 1;
  }
  return index;
}

Result<IndexEntry> IndexFile::Boundary(uint64_t item) const {
  return CV_TRY(Boundaries(item, 0)).front();
}

Result<std::vector<IndexEntry>> IndexFile::Boundaries(uint64_t start, uint64_t count) const {
  // Item `i` lies between boundaries `i` and `i + 1`, hence one more entry than items. With
  // `First()` 10, start 12 and count 3, this reads four entries from byte 12.
  Bytes encoded((count + 1) * kEntrySize);
  CV_TRY(file_.ReadAt(encoded, (start - First()) * kEntrySize));

  std::vector<IndexEntry> entries(count + 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i] = DecodeEntry(&encoded[i * kEntrySize]);
  }
  if (start == First()) {
    // The tail entry's offset is an item number and not a position; the first item begins at byte
    // 0 of its file.
    entries.front().Offset = 0;
  }
  return entries;
}

Result<uint64_t> IndexFile::FirstItemOf(uint16_t file_num) const {
  uint64_t low = First();
  uint64_t high = End();
  while (low < high) {
    const uint64_t item = low + (high - low) / 2;
    // An item lies in the file that its closing boundary names, hence `item + 1`. If items 0 to 2
    // lie in file 1, and 3 and 4 in file 2, a search for file 2 probes items 2, 4 and 3 and
    // returns 3.
    if (CV_TRY(Boundary(item + 1)).FileNum < file_num) {
      low = item + 1;
    } else {
      high = item;
    }
  }
  return low;
}

Result<uint64_t> IndexFile::WrittenEnd() const {
  for (uint64_t end = End(); end > First();) {
    const uint64_t start = end - std::min(end - First(), kEntriesPerScan);
    const std::vector<IndexEntry> entries = CV_TRY(Boundaries(start, end - start));
    // Scans backwards for the last boundary that isn't zero. If boundaries 1 and 2 are set and 3
    // and 4 are zero, the result is 2.
    for (size_t i = entries.size(); i-- > 0;) {
      if (entries[i] != IndexEntry()) {
        return start + i;
      }
    }
    end = start;
  }
  return End();
}

Status IndexFile::Stage(ByteView entries) {
  // `Size()` follows `count_` and not the file's length, so staging again overwrites entries that
  // were never counted.
  CV_TRY(file_.WriteAt(entries, Size()));
  return file_.Sync();
}

Status IndexFile::Cut(uint64_t end) {
  // The extra entry is the tail's. `count_` changes only after the truncation has succeeded.
  CV_TRY(file_.Truncate((end - First() + 1) * kEntrySize));
  count_ = end - First();
  return {};
}

Status IndexFile::Rewrite(uint16_t tail_file, uint64_t first, uint64_t keep) {
  if (first > UINT32_MAX) {
    return Errorf("too many deleted items for the index: {}", first);
  }
  const IndexEntry tail{tail_file, static_cast<uint32_t>(first)};
  Bytes encoded_tail;
  tail.AppendTo(encoded_tail);

  const Path path = file_.Name();
  File copy = CV_TRY(File::CreateTemporary(path));
  std::error_code ignored;
  // Cleans up after an early return. Once the rename is done, the temporary name is gone and there
  // is nothing to remove.
  const Defer discard([&] { std::filesystem::remove(copy.Name(), ignored); });

  CV_TRY(copy.SetMode(kFreezerFileMode));
  CV_TRY(copy.Write(encoded_tail));
  CV_TRY(CopyLast(keep, copy));
  // Must precede the rename, or a crash could leave the index's name on incomplete content.
  CV_TRY(copy.Sync());

  // If only the directory's sync fails, the copy has become the index all the same.
  Status renamed = RenameDurably(copy.Name(), path);
  if (renamed || !exists(copy.Name(), ignored)) {
    // The open descriptor is kept and only takes on the index's path.
    file_ = File(copy.Release(), path);
    tail_ = tail;
    count_ = keep;
  }
  return renamed;
}

Status IndexFile::CopyLast(uint64_t entries, File& out) const {
  Bytes chunk;
  for (uint64_t left = entries * kEntrySize; left > 0; left -= chunk.size()) {
    chunk.resize(std::min(left, kCopyChunkSize));
    // Counts back from the end: with 18 bytes left of 60, reading starts at byte 42.
    CV_TRY(file_.ReadAt(chunk, Size() - left));
    CV_TRY(out.Write(chunk));
  }
  return {};
}

}  // namespace cv::storage
