#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::rpc {

/// Cuts a stream of JSON values into their texts, looking at each byte once however the stream is
/// chopped. Whether a text is well-formed is for the parser to say; but one that plainly isn't is
/// cut short at once, since it might never close and would swallow all the values behind it.
class Splitter {
 public:
  void Append(std::string_view bytes);

  /// The next complete text, if there is one yet.
  std::optional<std::string> Next();

  /// The bytes held of a text that is not complete.
  size_t Pending() const { return buffer_.size() - begin_; }

 private:
  /// Takes in one byte, and tells whether it ends a text.
  bool Ends(char byte);

  /// Whether a byte outside strings cannot continue any JSON text.
  bool IsMisplaced(char byte) const;

  std::string buffer_;
  size_t begin_ = 0;
  size_t next_ = 0;
  size_t depth_ = 0;
  char previous_ = 0;  ///< The last byte outside strings that was no white space.
  bool in_string_ = false;
  bool escaped_ = false;
};

}  // namespace cv::rpc
