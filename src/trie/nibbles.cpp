/*
 * Converts keys between bytes, nibbles and the compact form. The terminator at the end of the
 * nibbles becomes a flag in the first compact byte, and an odd nibble shares that byte, so that
 * the rest pairs up evenly.
 */
#include "trie/nibbles.h"

#include "base/error.h"

namespace cv::trie {
namespace {

// The flags in the first nibble of the compact form.
constexpr uint8_t kOddFlag = 1;
constexpr uint8_t kLeafFlag = 2;

// Drops an odd last nibble, so callers pass an even number.
uint8_t* Pack(uint8_t* out, ByteView nibbles) {
  for (size_t i = 0; i < nibbles.size() / 2; ++i) {
    out[i] = nibbles[2 * i] << 4 | nibbles[2 * i + 1];
  }
  return out + nibbles.size() / 2;
}

void Unpack(uint8_t* out, ByteView bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = bytes[i] >> 4;
    out[2 * i + 1] = bytes[i] & 0x0F;
  }
}

}  // namespace

Nibbles KeybytesToHex(ByteView key) {
  // The fill puts the terminator last, where `Unpack` doesn't write: 0xAB becomes [10, 11, 16].
  Nibbles nibbles(2 * key.size() + 1, kTerminator);
  Unpack(nibbles.data(), key);
  return nibbles;
}

Bytes HexToKeybytes(ByteView nibbles) {
  nibbles = WithoutTerm(nibbles);
  if (nibbles.size() % 2 != 0) {
    Panic("can't convert hex key of odd length");
  }
  Bytes key(nibbles.size() / 2);
  Pack(key.data(), nibbles);
  return key;
}

// [1, 2, 3, 16] becomes 0x31 0x23, and [1, 2] without a terminator becomes 0x00 0x12.
uint8_t* PutCompact(uint8_t* out, ByteView nibbles) {
  *out = HasTerm(nibbles) ? kLeafFlag << 4 : 0;
  nibbles = WithoutTerm(nibbles);
  if (nibbles.size() % 2 != 0) {
    *out |= kOddFlag << 4 | nibbles[0];
    nibbles = nibbles.subspan(1);
  }
  return Pack(out + 1, nibbles);
}

Bytes HexToCompact(ByteView nibbles) {
  Bytes compact(CompactSize(nibbles));
  PutCompact(compact.data(), nibbles);
  return compact;
}

Nibbles CompactToHex(ByteView compact) {
  if (compact.empty()) {
    return {};
  }
  const uint8_t flags = compact[0] >> 4;
  const size_t odd = flags & kOddFlag;
  const ByteView pairs = compact.subspan(1);

  // For 0x31 0x23 the size is 1 + 2 + 1 = 4, and the last place keeps the terminator.
  Nibbles nibbles(odd + 2 * pairs.size() + (flags >= kLeafFlag ? 1 : 0), kTerminator);
  if (odd != 0) {
    nibbles[0] = compact[0] & 0x0F;
  }
  Unpack(nibbles.data() + odd, pairs);
  return nibbles;
}

}  // namespace cv::trie
