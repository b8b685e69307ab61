/*
 * Scans buffered bytes once and cuts out each JSON text as it ends. The bytes from begin_ to next_
 * belong to the text being read, and the depth and string state persist between calls, so a text
 * may arrive in pieces.
 */
#include "net/rpc/splitter.h"

#include <utility>

namespace cv::rpc {
namespace {

bool IsSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

bool Opens(char byte) { return byte == '{' || byte == '[' || byte == '"'; }

bool IsAmong(char byte, std::string_view bytes) { return bytes.find(byte) != bytes.npos; }

}  // namespace

void Splitter::Append(std::string_view bytes) {
  // Drops what was already handed out and shifts next_ by as much: with begin_ 5 and next_ 8, they
  // become 0 and 3.
  buffer_.erase(0, begin_);
  next_ -= std::exchange(begin_, 0);
  buffer_ += bytes;
}

std::optional<std::string> Splitter::Next() {
  const auto cut = [&] {
    const size_t begin = std::exchange(begin_, next_);
    return buffer_.substr(begin, next_ - begin);
  };

  while (next_ < buffer_.size()) {
    const char byte = buffer_[next_];
    const bool outside = depth_ == 0 && !in_string_;
    // For "1 2" the space ends "1", but "2" stays pending until another byte shows that it is
    // over.
    if (outside && next_ > begin_ && (IsSpace(byte) || Opens(byte))) {
      return cut();  // A number or a word has no closing mark of its own.
    }

    ++next_;
    if (outside && IsSpace(byte)) {
      begin_ = next_;
    } else if (Ends(byte)) {
      return cut();
    }
  }
  return std::nullopt;
}

bool Splitter::Ends(char byte) {
  if (in_string_) {
    // A quote closes the string unless escaped. An escaped backslash clears the flag, so the quote
    // after two backslashes does close it.
    in_string_ = escaped_ || byte != '"';
    escaped_ = !escaped_ && byte == '\\';
    // A raw control character isn't allowed in a JSON string, so it ends the text at once.
    return (!in_string_ && depth_ == 0) || static_cast<unsigned char>(byte) < ' ';
  }
  if (IsSpace(byte)) {
    return false;
  }
  if (IsMisplaced(byte)) {
    return true;
  }
  previous_ = byte;

  if (byte == '}' || byte == ']') {
    // The depth is unsigned, so a stray closing bracket must not take it below zero; it ends the
    // text instead.
    depth_ -= depth_ > 0 ? 1 : 0;
    return depth_ == 0;
  }
  in_string_ = byte == '"';
  depth_ += byte == '{' || byte == '[' ? 1 : 0;
  return false;
}

bool Splitter::IsMisplaced(char byte) const {
  if (Opens(byte)) {
    // Within a container a value may only follow an opening bracket, comma or colon: in `["a" "b"`
    // the third quote is misplaced.
    return depth_ > 0 && !IsAmong(previous_, "{[,:");
  }
  // The letters are those of true, false and null, and the E of an exponent.
  return !IsAmong(byte, ",:}]0123456789+-.Etruefalsn");
}

}  // namespace cv::rpc
