#include "genesis/registry/hex_text.h"

#include "base/text.h"

namespace cv::registry {

Result<Bytes> DecodeHexText(std::string_view text, size_t size) {
  if (!text.starts_with("0x")) {
    return Errorf("expected 0x prefix, but got {}", Quote(text));
  }
  if (const size_t digits = TrimHexPrefix(text).size(); digits != 2 * size) {
    return Errorf("expected {} hex chars, but got {} char input", 2 * size, digits);
  }
  return hex::Decode(text);
}

}  // namespace cv::registry
