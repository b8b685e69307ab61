#pragma once

#include <absl/container/inlined_vector.h>

#include "base/bytes.h"

// The three forms of a key: the caller's bytes, nibbles, and the compact (hex-prefix) form in
// which nodes store them.
namespace cv::trie {

/// One nibble a byte, the high one first. Those of a 32-byte key need no allocation.
using Nibbles = absl::InlinedVector<uint8_t, 72>;

/// Ends the nibbles of a key that leads to a value.
inline constexpr uint8_t kTerminator = 16;

inline bool HasTerm(ByteView nibbles) { return !nibbles.empty() && nibbles.back() == kTerminator; }

inline ByteView WithoutTerm(ByteView nibbles) {
  return nibbles.first(nibbles.size() - (HasTerm(nibbles) ? 1 : 0));
}

/// The number of leading nibbles in which `a` and `b` agree.
inline size_t PrefixLen(ByteView a, ByteView b) {
  return std::ranges::mismatch(a, b).in1 - a.begin();
}

/// The nibbles of `key`, and the terminator.
Nibbles KeybytesToHex(ByteView key);

/// Requires an even number of nibbles, not counting a terminator.
Bytes HexToKeybytes(ByteView nibbles);

inline size_t CompactSize(ByteView nibbles) { return WithoutTerm(nibbles).size() / 2 + 1; }

/// Writes the `CompactSize(nibbles)` bytes of the compact form, and gives their end.
uint8_t* PutCompact(uint8_t* out, ByteView nibbles);

Bytes HexToCompact(ByteView nibbles);
Nibbles CompactToHex(ByteView compact);

}  // namespace cv::trie
