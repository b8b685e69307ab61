/*
 * Parses and prints account URLs, and builds and hashes the message that is signed for a text.
 */
#include "accounts/account.h"

#include "base/keccak.h"
#include "base/text.h"

namespace cv::accounts {

Result<URL> URL::UnmarshalText(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, "://");
  if (parts.size() != 2 || parts[0].empty()) {
    return Error("protocol scheme missing");
  }
  return URL{std::string(parts[0]), std::string(parts[1])};
}

std::string URL::String() const { return Scheme.empty() ? Path : Scheme + "://" + Path; }

std::string URL::TerminalString() const {
  constexpr size_t kWidth = 32;
  const std::string text = String();
  return text.size() <= kWidth ? text : text.substr(0, kWidth - 1) + "..";
}

std::pair<Hash, std::string> TextAndHash(ByteView text) {
  // \031 is octal for 25, the length of the words up to and including the line break. The size
  // counts bytes: "hi" is written as "2hi" after that break.
  const std::string message =
      fmt::format("\031Ethereum Signed Message:\n{}{}", text.size(), AsText(text));
  return {Keccak256(AsBytes(message)), message};
}

}  // namespace cv::accounts
