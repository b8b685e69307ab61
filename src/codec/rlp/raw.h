#pragma once

#include <bit>
#include <string>

#include "base/bytes.h"
#include "base/result.h"

/// The Recursive Length Prefix encoding. This file works on encoded bytes directly.
namespace cv::rlp {

inline constexpr FixedError ErrExpectedString{"rlp: expected String or Byte"};
inline constexpr FixedError ErrExpectedList{"rlp: expected List"};
inline constexpr FixedError ErrCanonSize{"rlp: non-canonical size information"};
inline constexpr FixedError ErrValueTooLarge{"rlp: value size exceeds available input length"};

enum class Kind : int8_t {
  Byte,  ///< A single byte below 0x80, which is its own encoding.
  String,
  List,
};

std::string KindName(Kind kind);

/// The first bytes of an empty string and an empty list, to which short sizes are added.
inline constexpr uint8_t kStringTag = 0x80;
inline constexpr uint8_t kListTag = 0xC0;

/// The largest size that fits into the first byte.
inline constexpr uint64_t kMaxShortSize = 55;
inline constexpr size_t kMaxHeadSize = 9;

inline constexpr uint8_t EmptyString[] = {kStringTag};

/// One item that is encoded already: written as it is, and captured whole when decoding.
struct RawValue {
  Bytes Encoded;

  bool operator==(const RawValue&) const = default;
};

/// The fewest bytes that hold `value`; none for zero.
constexpr size_t ByteLen(uint64_t value) { return (std::bit_width(value) + 7) / 8; }

constexpr size_t HeadSize(uint64_t size) { return size <= kMaxShortSize ? 1 : 1 + ByteLen(size); }
constexpr size_t IntSize(uint64_t value) { return value < kStringTag ? 1 : 1 + ByteLen(value); }
constexpr uint64_t ListSize(uint64_t content_size) { return HeadSize(content_size) + content_size; }

constexpr bool IsSingleByte(ByteView bytes) { return bytes.size() == 1 && bytes[0] < kStringTag; }

constexpr uint64_t BytesSize(ByteView bytes) {
  return IsSingleByte(bytes) ? 1 : HeadSize(bytes.size()) + bytes.size();
}

inline uint64_t StringSize(std::string_view text) { return BytesSize(AsBytes(text)); }

/// Writes the `HeadSize(size)` bytes that begin a string or a list, and gives their end.
inline uint8_t* PutHead(uint8_t* out, uint8_t tag, uint64_t size) {
  if (size <= kMaxShortSize) {
    *out++ = static_cast<uint8_t>(tag + size);
    return out;
  }
  *out++ = static_cast<uint8_t>(tag + kMaxShortSize + ByteLen(size));
  for (size_t i = ByteLen(size); i-- > 0;) {
    *out++ = static_cast<uint8_t>(size >> (8 * i));
  }
  return out;
}

/// Writes the `BytesSize(bytes)` bytes of a string, and gives their end.
inline uint8_t* PutBytes(uint8_t* out, ByteView bytes) {
  if (!IsSingleByte(bytes)) {
    out = PutHead(out, kStringTag, bytes.size());
  }
  return std::ranges::copy(bytes, out).out;
}

void AppendBytes(Bytes& out, ByteView bytes);
void AppendUint64(Bytes& out, uint64_t value);

/// What an item's first byte says.
struct Tag {
  rlp::Kind Kind = rlp::Kind::Byte;
  uint8_t ShortSize = 0;  ///< The content's size, unless `SizeBytes` follow to give it.
  uint8_t SizeBytes = 0;
};

constexpr Tag ParseTag(uint8_t first) {
  if (first < kStringTag) {
    return {};
  }
  const Kind kind = first < kListTag ? Kind::String : Kind::List;
  const uint8_t size = first - (first < kListTag ? kStringTag : kListTag);
  if (size <= kMaxShortSize) {
    return {.Kind = kind, .ShortSize = size};
  }
  return {.Kind = kind, .SizeBytes = static_cast<uint8_t>(size - kMaxShortSize)};
}

/// Reads the size bytes of a long header, which must be the shortest possible.
Result<uint64_t> ParseLongSize(ByteView size_bytes);

/// The first item of some input, as views of that input.
struct Piece {
  rlp::Kind Kind = rlp::Kind::Byte;
  ByteView Content;
  ByteView Rest;
};

Result<Piece> Split(ByteView input);
Result<Piece> SplitString(ByteView input);
Result<Piece> SplitList(ByteView input);

/// The number of items that make up `input` exactly.
Result<size_t> CountValues(ByteView input);

}  // namespace cv::rlp
