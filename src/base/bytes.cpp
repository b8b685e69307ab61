#include "base/bytes.h"

namespace cv {

Bytes LeftPadBytes(ByteView bytes, size_t length) {
  Bytes padded(std::max(length, bytes.size()));
  std::ranges::copy_backward(bytes, padded.end());
  return padded;
}

Bytes RightPadBytes(ByteView bytes, size_t length) {
  Bytes padded(std::max(length, bytes.size()));
  std::ranges::copy(bytes, padded.begin());
  return padded;
}

ByteView TrimLeftZeroes(ByteView bytes) {
  return {std::ranges::find_if(bytes, [](uint8_t byte) { return byte != 0; }), bytes.end()};
}

ByteView TrimRightZeroes(ByteView bytes) {
  while (!bytes.empty() && bytes.back() == 0) {
    bytes = bytes.first(bytes.size() - 1);
  }
  return bytes;
}

}  // namespace cv
