/*
 * Packs single items into raw Snappy blocks and unpacks them. `Compress` works in a buffer that
 * the caller can reuse, while `Decompress` returns bytes of its own.
 */
#include "storage/freezer/compression.h"

#include <snappy.h>

namespace cv::storage {
namespace {

constexpr FixedError ErrCorruptBlock{"snappy: corrupt input"};

/// The densest element of a block copies 64 bytes for 3 of its own.
constexpr size_t kMaxExpansion = 22;

}  // namespace

ByteView Compress(ByteView item, Bytes& buffer) {
  // The buffer grows but never shrinks, which saves reallocation. The returned view points into
  // it, and so lasts only until the buffer is next changed.
  buffer.resize(std::max(buffer.size(), snappy::MaxCompressedLength(item.size())));
  const std::string_view input = AsText(item);
  size_t size = 0;
  snappy::RawCompress(input.data(), input.size(), reinterpret_cast<char*>(buffer.data()), &size);
  return ByteView(buffer).first(size);
}

Result<Bytes> Decompress(ByteView block) {
  const std::string_view input = AsText(block);
  size_t size = 0;
  // A block states its own uncompressed length, so the claim is bounded before memory is allocated
  // for it. 64 / 3 is about 21.3, rounded up to 22: a block of 10 bytes may claim at most 220.
  if (!snappy::GetUncompressedLength(input.data(), input.size(), &size) ||
      size > input.size() * kMaxExpansion) {
    return ErrCorruptBlock;
  }

  Bytes item(size);
  if (!snappy::RawUncompress(input.data(), input.size(), reinterpret_cast<char*>(item.data()))) {
    return ErrCorruptBlock;
  }
  return item;
}

}  // namespace cv::storage
