/*
 * Builds the errors of the RLP decoder and holds those of its steps that need no template. An
 * error begins with a message and a type; as it passes outwards, `Within` puts each field or index
 * in front of its path, and `Rooted` adds the outermost type. Callers pass a function for the
 * type's name, which is called only on failure.
 */
#include "codec/rlp/decode.h"

namespace cv::rlp {

std::string DecodeError::String() const {
  const std::string place = Path.empty() ? "" : ", decoding into " + Path;
  return fmt::format("rlp: {} for {}{}", Message, Type, place);
}

namespace internal {
namespace {

/// The error's own detail, as opposed to one of a cause that a custom decoder has wrapped.
const DecodeError* OwnDetail(const Error& error) {
  const auto* detail = error.As<DecodeError>();
  // `Within` builds a new error from the detail alone, so a wrapper's own words would be lost if
  // its error were accepted here.
  return detail != nullptr && detail->String() == error.String() ? detail : nullptr;
}

}  // namespace

Error Mismatch(std::string_view message, TypeNamer* type) {
  return ErrorFrom(DecodeError{std::string(message), type()});
}

Error Translate(const Error& error, TypeNamer* type) {
  constexpr std::pair<const FixedError*, std::string_view> kMessages[] = {
      {&ErrCanonInt, "non-canonical integer (leading zero bytes)"},
      {&ErrCanonSize, "non-canonical size information"},
      {&ErrExpectedList, "expected input list"},
      {&ErrExpectedString, "expected input string or byte"},
      {&ErrUintOverflow, "input string too long"},
      {&ErrNotAtEOL, "input list has too many elements"},
  };
  for (const auto& [fixed, message] : kMessages) {
    if (error == *fixed) {
      return Mismatch(message, type);
    }
  }
  // `EOL` passes through as it is, since `DecodeElements` and `DecodeField` test for it.
  return error;
}

Error Within(std::string_view step, const Error& error) {
  const DecodeError* inner = OwnDetail(error);
  if (inner == nullptr) {
    return error;
  }
  // From ".Time" the steps "[2]" and ".Uncles" give ".Uncles[2].Time".
  return ErrorFrom(DecodeError{inner->Message, inner->Type, std::string(step) + inner->Path});
}

Error Rooted(const Error& error, TypeNamer* type) {
  const DecodeError* detail = OwnDetail(error);
  return detail == nullptr || detail->Path.empty() ? error : Within("(" + type() + ")", error);
}

Status DecodeFixedString(Stream& stream, ByteSpan out, TypeNamer* type) {
  const Stream::Header header = CV_TRY(stream.Kind());
  // A lone byte is its own content, so it counts as one byte long.
  const uint64_t size = header.Kind == Kind::Byte ? 1 : header.Size;
  if (header.Kind != Kind::List && size != out.size()) {
    return Mismatch(size > out.size() ? "input string too long" : "input string too short", type);
  }
  const Status status = stream.ReadBytes(out);
  return status ? status : Translate(status.error(), type);
}

Result<bool> DecodeNil(Stream& stream, Kind nil_kind, TypeNamer* type) {
  const Result<Stream::Header> header = stream.Kind();
  if (!header) {
    return Translate(header.error(), type);
  }
  // False leaves the item unread, for `DecodeValue` to decode as a value.
  if (header->Kind == Kind::Byte || header->Size > 0) {
    return false;
  }
  if (header->Kind != nil_kind) {
    return Mismatch(fmt::format("wrong kind of empty value (got {}, want {})",
                                KindName(header->Kind), KindName(nil_kind)),
                    type);
  }
  // The empty item must be taken off the stream, or the next read would meet it again.
  CV_TRY(stream.Raw());
  return true;
}

}  // namespace internal
}  // namespace cv::rlp
