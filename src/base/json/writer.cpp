/*
 * Builds JSON text in one string, adding commas, line breaks and escapes as values arrive. The
 * caller supplies the structure: it closes every bracket it opens and writes one value after each
 * `Key`. `BeginValue` runs before each key or value and works out the punctuation from
 * `after_key_`, `after_value_` and `depth_`. A failure is stored, and `Finish` returns it in place
 * of the text.
 */
#include "base/json/writer.h"

#include <charconv>
#include <cmath>

#include "base/hex.h"
#include "base/text.h"

namespace cv::json {
namespace {

bool IsSpecial(uint8_t c) {
  // Bytes from 0x80 up count because they may begin U+2028 or U+2029, which `AppendEscaped` spells
  // out; it copies other multi-byte characters unchanged.
  return (c < 0x20) | (c >= 0x80) | (c == '"') | (c == '\\') | (c == '<') | (c == '>') | (c == '&');
}

/// Has no early exit so that it vectorises: the long strings are base64, with nothing to escape.
bool HasSpecial(std::string_view text) {
  uint8_t found = 0;
  for (const uint8_t c : AsBytes(text)) {
    found |= static_cast<uint8_t>(IsSpecial(c));
  }
  return found != 0;
}

}  // namespace

Writer& Writer::Key(std::string_view key) {
  WriteString(key);
  out_ += options_.Indent ? ": " : ":";
  // Set after `WriteString`, whose `BeginValue` clears the flag. The value that follows then gets
  // no comma or line break.
  after_key_ = true;
  return *this;
}

void Writer::WriteDouble(double value) {
  if (!std::isfinite(value)) {
    Fail(Errorf("json: unsupported value: {}", value));
    return;
  }

  const double size = std::abs(value);
  // So 1e20 is written with all its digits, while 1e21 becomes `1e+21`. The limits also keep the
  // plain form short enough for `text`.
  const bool plain = size == 0 || (size >= 1e-6 && size < 1e21);
  const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
  char text[32];
  const char* end = std::to_chars(std::begin(text), std::end(text), value, format).ptr;
  // `to_chars` pads the exponent to two digits, so 1e-7 arrives as `1e-07` and leaves as `1e-7`.
  WriteLiteral(ReplaceAll({text, end}, "e-0", "e-"));
}

void Writer::WriteString(std::string_view text) {
  BeginValue();
  out_ += '"';
  if (HasSpecial(text)) {
    AppendEscaped(text);
  } else {
    out_ += text;
  }
  out_ += '"';
}

void Writer::WriteHex(ByteView bytes) {
  BeginValue();
  out_ += "\"0x";
  AppendHexDigits(out_, bytes);
  out_ += '"';
}

void Writer::WriteLiteral(std::string_view text) {
  BeginValue();
  out_ += text;
}

void Writer::Write(const Value& value) {
  switch (value.Type()) {
    case Kind::kNull:
      WriteNull();
      break;
    case Kind::kBool:
    case Kind::kNumber:
      WriteLiteral(value.Text());
      break;
    case Kind::kString:
      WriteString(value.Text());
      break;
    case Kind::kArray:
      BeginArray();
      for (const Value& element : value.Elements()) {
        Write(element);
      }
      EndArray();
      break;
    case Kind::kObject:
      BeginObject();
      for (const Member& member : value.Members()) {
        Key(member.Key).Write(member.Value);
      }
      EndObject();
      break;
  }
}

void Writer::Fail(Error error) {
  // Later errors are dropped, so the first one is reported.
  if (!failure_) {
    failure_ = std::move(error);
  }
}

Result<std::string> Writer::Finish() {
  if (failure_) {
    return *failure_;
  }
  // Moves the text out, so call this once, at the end.
  return std::move(out_);
}

void Writer::BeginValue() {
  // The exchange stands first so that the flag is cleared at any depth.
  if (!std::exchange(after_key_, false) && depth_ > 0) {
    if (after_value_) {
      out_ += ',';
    }
    BreakLine();
  }
  after_value_ = true;
}

void Writer::BreakLine() {
  if (options_.Indent) {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }
}

void Writer::Open(char bracket) {
  BeginValue();
  out_ += bracket;
  ++depth_;
  after_value_ = false;
}

void Writer::Close(char bracket) {
  // Lowered before the line break, so the bracket lines up with the line that opened it.
  --depth_;
  // Still false if nothing was written inside, which keeps `[]` on one line. It becomes true
  // because the closed container is itself a value that a comma may follow.
  if (std::exchange(after_value_, true)) {
    BreakLine();
  }
  out_ += bracket;
}

void Writer::AppendEscaped(std::string_view text) {
  constexpr std::string_view kEscaped = "\"\\\b\f\n\r\t";
  constexpr std::string_view kEscapes = "\"\\bfnrt";

  while (!text.empty()) {
    const Rune rune = DecodeRune(text);
    const bool separator = rune.Value == 0x2028 || rune.Value == 0x2029;
    if (const size_t index = kEscaped.find(text[0]); index != std::string_view::npos) {
      out_ += {'\\', kEscapes[index]};
    } else if (separator || (rune.Size == 1 && IsSpecial(text[0]))) {
      out_ += fmt::format("\\u{:04x}", static_cast<uint32_t>(rune.Value));
    } else {
      out_ += text.substr(0, rune.Size);
    }
    text.remove_prefix(rune.Size);
  }
}

}  // namespace cv::json
