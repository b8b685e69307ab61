/*
 * Converts between values and the quoted base64 strings that the state file holds. Compression
 * happens when a value is built, and writing just puts out the kept string. Reading encodes the
 * compressed bytes that it was given instead of compressing the data again.
 */
#include "deployer/state/gzip_data.h"

#include "base/base64.h"
#include "base/gzip.h"
#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::deployer {
namespace {

// Base64 has no character that JSON must escape, so adding quotes is enough.
std::string LiteralOf(ByteView compressed) {
  return fmt::format("\"{}\"", base64::Encode(compressed));
}

Result<std::string> Pack(const chain::ForgeAllocs& allocs) {
  const std::string text = CV_TRY(json::Marshal(allocs), "failed to encode json");
  return LiteralOf(gzip::Compress(AsBytes(text)));
}

Result<chain::ForgeAllocs> Unpack(ByteView compressed) {
  std::string text = CV_TRY(gzip::Decompress(compressed));
  return json::Decode<chain::ForgeAllocs>(CV_TRY(json::ParseFirst(std::move(text))).first);
}

}  // namespace

// A braced list is evaluated left to right, so Pack reads the allocations before they are moved
// from. If it fails, the error is kept and comes out in MarshalJSON.
GzipData::GzipData(chain::ForgeAllocs allocs)
    : content_(std::make_shared<Content>(Content{Pack(allocs), std::move(allocs)})) {}

void GzipData::MarshalJSON(json::Writer& writer) const {
  const Result<std::string>& literal = content_->Literal;
  literal ? writer.WriteLiteral(*literal) : writer.Fail(literal.error());
}

Status GzipData::UnmarshalJSON(const json::Value& value) {
  Bytes compressed;
  CV_TRY(json::DecodeInto<Base64Form>(value, compressed), "failed to decode gzip data");
  CV_TRY(gzip::CheckHeader(compressed), "failed to create gzip reader");

  chain::ForgeAllocs allocs = CV_TRY(Unpack(compressed), "failed to decode gzip data");
  // Replaced last, so a failed read leaves the old content in place.
  content_ = std::make_shared<Content>(Content{LiteralOf(compressed), std::move(allocs)});
  return {};
}

// Here too, the bytes are compressed before they are moved from.
GzipBytes::GzipBytes(Bytes bytes)
    : content_(
          std::make_shared<Content>(Content{LiteralOf(gzip::Compress(bytes)), std::move(bytes)})) {}

void GzipBytes::MarshalJSON(json::Writer& writer) const { writer.WriteLiteral(content_->Literal); }

Status GzipBytes::UnmarshalJSON(const json::Value& value) {
  Bytes compressed;
  CV_TRY(json::DecodeInto<Base64Form>(value, compressed), "failed to decode gzip data");
  CV_TRY(gzip::CheckHeader(compressed), "failed to create gzip reader");
  const std::string text = CV_TRY(gzip::Decompress(compressed), "failed to decode gzip data");
  content_ = std::make_shared<Content>(
      Content{LiteralOf(compressed), Bytes(AsBytes(text).begin(), AsBytes(text).end())});
  return {};
}

}  // namespace cv::deployer
