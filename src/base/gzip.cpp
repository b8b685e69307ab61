#include "base/gzip.h"

#include <memory>

#include <libdeflate.h>

namespace cv::gzip {
namespace {

constexpr size_t kHeaderSize = 10;
constexpr uint8_t kMagic[] = {0x1F, 0x8B, 0x08};

/// The trailer's size is right for a stream of one member, but only a guess until it is checked.
size_t LikelySize(ByteView data) {
  constexpr size_t kMaxDeflateRatio = 1032;
  const size_t declared = LoadLittleEndian<uint32_t>(data.last(4).data());
  return std::min(declared, data.size() * kMaxDeflateRatio);
}

}  // namespace

Bytes Compress(ByteView data, int level) {
  const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(level), libdeflate_free_compressor);
  if (!compressor) {
    Panic("gzip: cannot make a compressor");
  }

  // Left uninitialised, the part that the output never reaches costs no memory.
  const size_t bound = libdeflate_gzip_compress_bound(compressor.get(), data.size());
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bound);
  const size_t size =
      libdeflate_gzip_compress(compressor.get(), data.data(), data.size(), buffer.get(), bound);
  return CopyBytes({buffer.get(), size});
}

Status CheckHeader(ByteView data) {
  if (data.size() < kHeaderSize) {
    return data.empty() ? ErrEOF : ErrUnexpectedEOF;
  }
  return HasPrefix(data, kMagic) ? Status() : ErrHeader;
}

Result<std::string> Decompress(ByteView data, size_t max_size) {
  const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
      decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  CV_TRY(CheckHeader(data));

  std::string content(std::min(LikelySize(data), max_size), '\0');
  size_t filled = 0;
  while (!data.empty()) {
    CV_TRY(CheckHeader(data));
    size_t read = 0;
    size_t written = 0;
    const libdeflate_result result = libdeflate_gzip_decompress_ex(
        decompressor.get(), data.data(), data.size(), content.data() + filled,
        content.size() - filled, &read, &written);

    if (result == LIBDEFLATE_SUCCESS) {
      data = data.subspan(read);
      filled += written;
    } else if (result != LIBDEFLATE_INSUFFICIENT_SPACE) {
      return ErrCorrupt;
    } else if (content.size() == max_size) {
      return ErrTooLarge;
    } else {
      content.resize(std::min(2 * content.size() + 4096, max_size));
    }
  }
  content.resize(filled);
  return content;
}

}  // namespace cv::gzip
