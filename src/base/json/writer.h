#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/json/value.h"
#include "base/result.h"

namespace cv::json {

struct WriteOptions {
  bool Indent = false;  ///< Two spaces a level, one element or member a line.
  bool TOMLKeys = false;
};

/// Writes JSON text from left to right, and sees to the commas and the indentation.
/// "<", ">", "&" and the Unicode line separators are escaped; malformed UTF-8 becomes U+FFFD.
class Writer {
 public:
  explicit Writer(WriteOptions options = {}) : options_(options) {}

  const WriteOptions& Options() const { return options_; }

  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }

  /// Begins a member; its value follows.
  Writer& Key(std::string_view key);

  void WriteNull() { WriteLiteral("null"); }
  void WriteBool(bool value) { WriteLiteral(value ? "true" : "false"); }
  void WriteDouble(double value);
  void WriteString(std::string_view text);

  /// A string of "0x" and the digits of `bytes`.
  void WriteHex(ByteView bytes);

  /// A number, or any other text that is one JSON value already.
  void WriteLiteral(std::string_view text);

  void Write(const Value& value);

  /// Makes `Finish` fail. The first failure counts.
  void Fail(Error error);

  Result<std::string> Finish();

 private:
  void BeginValue();
  void BreakLine();
  void Open(char bracket);
  void Close(char bracket);
  void AppendEscaped(std::string_view text);

  WriteOptions options_;
  std::string out_;
  std::optional<Error> failure_;
  size_t depth_ = 0;
  bool after_key_ = false;
  bool after_value_ = false;
};

}  // namespace cv::json
