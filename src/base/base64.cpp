/*
 * Converts between bytes and base64 text in either alphabet. Both directions shift their input
 * through a 32-bit accumulator, whose stale high bits fall away unread.
 */
#include "base/base64.h"

#include <array>

namespace cv::base64 {
namespace {

std::string_view Digits(Alphabet alphabet) {
  return alphabet == Alphabet::kStandard
             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

// Two digits in the last group need two signs and three need one; a full group needs none.
size_t Padding(size_t digits, Alphabet alphabet) {
  return alphabet == Alphabet::kStandard ? (4 - digits % 4) % 4 : 0;
}

Error IllegalData(size_t offset) { return Errorf("illegal base64 data at input byte {}", offset); }

}  // namespace

std::string Encode(ByteView bytes, Alphabet alphabet) {
  const std::string_view digits = Digits(alphabet);
  // Rounds up to whole digits: one byte makes 2, two make 3, three make 4. The text starts out
  // filled with "=", so the padding is already in place.
  const size_t length = (bytes.size() * 8 + 5) / 6;
  std::string text(length + Padding(length, alphabet), '=');

  char* out = text.data();
  uint32_t pending = 0;
  int bits = 0;
  for (const uint8_t byte : bytes) {
    pending = pending << 8 | byte;
    for (bits += 8; bits >= 6; bits -= 6) {
      *out++ = digits[pending >> (bits - 6) & 63];
    }
  }
  // Two or four bits are left after an incomplete group; zeros fill them up to a digit.
  if (bits > 0) {
    *out = digits[pending << (6 - bits) & 63];
  }
  return text;
}

Result<Bytes> Decode(std::string_view text, Alphabet alphabet) {
  std::array<int8_t, 256> values;
  values.fill(-1);
  for (int8_t value = 0; const uint8_t digit : AsBytes(Digits(alphabet))) {
    values[digit] = value++;
  }

  Bytes bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  uint32_t pending = 0;
  size_t digits = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int8_t value = values[static_cast<uint8_t>(text[i])];
    // A digit after padding is refused, because the padding has to end the data.
    if (value >= 0 && padding == 0) {
      pending = pending << 6 | value;
      // The first digit of a group completes no byte. After the second, third and fourth, 4, 2 and
      // 0 bits belong to the next byte and are shifted out.
      if (digits++ % 4 != 0) {
        bytes.push_back(static_cast<uint8_t>(pending >> (digits * 6 % 8)));
      }
    } else if (text[i] == '=' && padding < Padding(digits, alphabet)) {
      ++padding;
    } else if (text[i] != '\n' && text[i] != '\r') {
      return IllegalData(i);
    }
  }

  // A lone last digit carries 6 bits, too few for a byte. In the raw alphabet, which expects no
  // padding, this test is what catches it.
  if (digits % 4 == 1 || padding != Padding(digits, alphabet)) {
    return IllegalData(text.size() - digits % 4);
  }
  return bytes;
}

}  // namespace cv::base64
