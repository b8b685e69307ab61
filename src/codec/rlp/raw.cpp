/*
 * Appends strings and integers in encoded form, and takes encoded input apart one item at a time.
 * Splitting reads the tag, then any size bytes, and checks the size against what is left before
 * cutting views. Nothing is copied, so the input must outlive the pieces.
 */
#include "codec/rlp/raw.h"

namespace cv::rlp {

std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::Byte:
      return "Byte";
    case Kind::String:
      return "String";
    case Kind::List:
      return "List";
  }
  return fmt::format("Unknown({})", static_cast<int>(kind));
}

void AppendBytes(Bytes& out, ByteView bytes) {
  const size_t offset = out.size();
  out.resize(offset + BytesSize(bytes));
  PutBytes(out.data() + offset, bytes);
}

void AppendUint64(Bytes& out, uint64_t value) {
  uint8_t bytes[sizeof(value)];
  StoreBigEndian(bytes, value);
  // Zero keeps no bytes, so it becomes the empty string 0x80.
  AppendBytes(out, ByteView(bytes).last(ByteLen(value)));
}

Result<uint64_t> ParseLongSize(ByteView size_bytes) {
  uint64_t size = 0;
  for (const uint8_t byte : size_bytes) {
    size = size << 8 | byte;
  }
  // The first test also catches an empty view, so the index is never reached without a byte. B8 37
  // is refused, as 55 fits into the tag.
  if (size <= kMaxShortSize || size_bytes[0] == 0) {
    return ErrCanonSize;
  }
  return size;
}

Result<Piece> Split(ByteView input) {
  if (input.empty()) {
    return ErrUnexpectedEOF;
  }
  const Tag tag = ParseTag(input[0]);
  if (tag.Kind == Kind::Byte) {
    return Piece{Kind::Byte, input.first(1), input.subspan(1)};
  }

  input = input.subspan(1);
  uint64_t size = tag.ShortSize;
  if (tag.SizeBytes > 0) {
    if (input.size() < tag.SizeBytes) {
      return ErrUnexpectedEOF;
    }
    size = CV_TRY(ParseLongSize(input.first(tag.SizeBytes)));
    input = input.subspan(tag.SizeBytes);
  }

  if (size > input.size()) {
    return ErrValueTooLarge;
  }
  // A byte below 0x80 must stand alone, so 81 05 is refused while 81 80 passes.
  if (tag.Kind == Kind::String && IsSingleByte(input.first(size))) {
    return ErrCanonSize;
  }
  return Piece{tag.Kind, input.first(size), input.subspan(size)};
}

Result<Piece> SplitString(ByteView input) {
  const Piece piece = CV_TRY(Split(input));
  if (piece.Kind == Kind::List) {
    return ErrExpectedString;
  }
  return piece;
}

Result<Piece> SplitList(ByteView input) {
  const Piece piece = CV_TRY(Split(input));
  if (piece.Kind != Kind::List) {
    return ErrExpectedList;
  }
  return piece;
}

Result<size_t> CountValues(ByteView input) {
  size_t count = 0;
  for (; !input.empty(); ++count) {
    input = CV_TRY(Split(input)).Rest;
  }
  return count;
}

}  // namespace cv::rlp
