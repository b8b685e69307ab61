#pragma once

#include "base/fixed_bytes.h"
#include "base/u256.h"

namespace cv {

inline constexpr size_t HashLength = 32;

/// A Keccak-256 digest, a trie root, or a storage key or value.
struct Hash : FixedBytes<HashLength> {
  static Result<Hash> UnmarshalText(std::string_view text);

  U256 ToU256() const { return U256::Load(data()); }

  /// The first and last three bytes, for log lines.
  std::string TerminalString() const;

  /// Verbs: x and X (prefixed with "#"), d for a list of bytes, q for the quoted text.
  std::string Format(char verb, bool alternate) const;
};

constexpr Hash BytesToHash(ByteView bytes) { return BytesTo<Hash>(bytes); }
constexpr Hash HexToHash(std::string_view text) { return BytesToHash(FromHex(text)); }
inline Hash BigToHash(const BigInt& value) { return BytesToHash(value.ToBytes()); }

inline Hash U256ToHash(const U256& value) {
  Hash hash;
  value.Store(hash.data());
  return hash;
}

inline constexpr Hash MaxHash =
    HexToHash("0xffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");

/// `Format` of a fixed-size value that shows itself as `display`; `kind` names it in the
/// complaint about an unknown verb.
std::string FormatFixedBytes(ByteView bytes, std::string_view display, std::string_view kind,
                             char verb, bool alternate);

}  // namespace cv
