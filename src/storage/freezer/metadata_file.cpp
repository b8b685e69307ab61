#include "storage/freezer/metadata_file.h"

#include "base/record.h"
#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"
#include "storage/freezer/open_file.h"

namespace cv::storage {
namespace {

struct FreezerTableMeta {
  uint16_t Version = 1;
  uint64_t VirtualTail = 0;
};

CV_RECORD(FreezerTableMeta, CV_FIELD(Version), CV_FIELD(VirtualTail));

/// A list's header, and two integers of the greatest length with theirs.
constexpr uint64_t kMaxEncodedSize = 1 + 3 + 9;

}  // namespace

Result<MetadataFile> MetadataFile::Open(const Path& path, bool read_only) {
  MetadataFile metadata;
  metadata.file_ = CV_TRY(OpenFreezerFile(path, read_only));
  return metadata;
}

Result<std::optional<uint64_t>> MetadataFile::ReadTail() const {
  Bytes encoded(std::min(CV_TRY(file_.Size()), kMaxEncodedSize));
  if (encoded.empty()) {
    return std::nullopt;
  }
  CV_TRY(file_.ReadAt(encoded, 0));

  // The file is never truncated, so the rest of a longer record may follow.
  rlp::Stream stream(encoded);
  return CV_TRY(rlp::Decode<FreezerTableMeta>(stream)).VirtualTail;
}

Status MetadataFile::WriteTail(uint64_t tail) {
  return file_.WriteAt(CV_TRY(rlp::EncodeToBytes(FreezerTableMeta{.VirtualTail = tail})), 0);
}

}  // namespace cv::storage
