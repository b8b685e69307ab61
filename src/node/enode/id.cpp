/*
 * Turns text into node names and recognises URLs that consist of a bare key.
 */
#include "node/enode/id.h"

#include "base/bare_hex.h"
#include "base/text.h"

namespace cv::enode {

Result<ID> ID::UnmarshalText(std::string_view text) { return ParseID(text); }

Result<ID> ParseID(std::string_view text) {
  const Bytes bytes = CV_TRY(DecodeBareHex(text.substr(text.starts_with("0x") ? 2 : 0)));
  ID id;
  // 62 digits decode to 31 bytes and fail here, with a message that asks for 64.
  if (bytes.size() != id.Value.size()) {
    return Errorf("wrong length, want {} hex chars", 2 * id.Value.size());
  }
  std::ranges::copy(bytes, id.Value.begin());
  return id;
}

std::optional<std::string_view> MatchKeyOnlyURL(std::string_view url) {
  constexpr std::string_view kScheme = "enode://";
  if (EqualIgnoringCase(url.substr(0, kScheme.size()), kScheme)) {
    url.remove_prefix(kScheme.size());
  }
  // The scheme alone leaves nothing and doesn't match. The number of digits isn't checked, and the
  // result points into the caller's text.
  const bool matches = !url.empty() && std::ranges::find(url, -1, HexDigit) == url.end();
  return matches ? std::optional(url) : std::nullopt;
}

}  // namespace cv::enode
