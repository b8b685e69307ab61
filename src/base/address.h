#pragma once

#include "base/fixed_bytes.h"

namespace cv {

inline constexpr size_t AddressLength = 20;

/// An account's address. People see it with the EIP-55 checksum, documents in lower case.
struct Address : FixedBytes<AddressLength> {
  /// Takes digits of either case; the checksum is not verified.
  static Result<Address> UnmarshalText(std::string_view text);

  std::string Hex() const;
  std::string String() const { return Hex(); }

  /// Verbs as for `Hash`.
  std::string Format(char verb, bool alternate) const;
};

/// An address as the key of a genesis allocation: written without "0x", read with or without.
struct UnprefixedAddress {
  Address Value;

  static Result<UnprefixedAddress> UnmarshalText(std::string_view text);
  std::string MarshalText() const { return Bytes2Hex(Value); }

  auto operator<=>(const UnprefixedAddress&) const = default;
};

constexpr Address BytesToAddress(ByteView bytes) { return BytesTo<Address>(bytes); }
constexpr Address HexToAddress(std::string_view text) { return BytesToAddress(FromHex(text)); }
inline Address BigToAddress(const BigInt& value) { return BytesToAddress(value.ToBytes()); }

/// Whether `text` is 40 hex digits, with or without a prefix.
bool IsHexAddress(std::string_view text);

inline constexpr Address MaxAddress = HexToAddress("0xffffffffffffffffffffffffffffffffffffffff");

}  // namespace cv
