/*
 * Maps file numbers to files on disk and serves range reads from the files handed over through
 * `Keep`; `Open` alone registers nothing. A failed range read reports the file number and the
 * range along with the cause.
 */
#include "storage/freezer/data_files.h"

#include "storage/freezer/open_file.h"

namespace cv::storage {
namespace {

Result<Bytes> ReadRange(const File& file, uint64_t start, uint64_t length) {
  if (start + length > CV_TRY(file.Size())) {
    return ErrEOF;
  }
  Bytes data(length);
  CV_TRY(file.ReadAt(data, start));
  return data;
}

}  // namespace

Result<File> DataFiles::Open(uint16_t num, Access access) const {
  // The number is padded to at least four digits: with stem `t` and extension `dat`, file 7 is
  // `t.0007.dat`.
  const Path path = fmt::format("{}.{:04}.{}", stem_.native(), num, extension_);
  File file = CV_TRY(OpenFreezerFile(path, access == Access::kRead));
  if (access == Access::kOverwrite) {
    CV_TRY(file.Truncate(0));
  }
  return file;
}

Result<Bytes> DataFiles::Read(uint16_t num, uint64_t start, uint64_t length) const {
  const auto file = files_.find(num);
  if (file == files_.end()) {
    return Errorf("missing data file {}", num);
  }
  Result<Bytes> data = ReadRange(file->second, start, length);
  if (!data) {
    return Errorf("{}, fileid: {}, start: {}, length: {}", data.error(), num, start, length);
  }
  return data;
}

void DataFiles::RemoveOutside(uint16_t first, uint16_t last) {
  std::erase_if(files_, [&](const auto& entry) {
    const auto& [num, file] = entry;
    // Both ends stay: with 3 and 5, files 3, 4 and 5 are kept.
    if (num >= first && num <= last) {
      return false;
    }
    // The index no longer refers to the file, so one that stays behind only takes up space.
    std::error_code ignored;
    std::filesystem::remove(file.Name(), ignored);
    return true;
  });
}

void DataFiles::Close(Failures& failures) {
  for (auto& [num, file] : files_) {
    failures.Note(file.Close());
  }
  // Dropped even where closing failed, so a later `Read` reports a missing file.
  files_.clear();
}

}  // namespace cv::storage
