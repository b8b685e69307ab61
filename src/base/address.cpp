/*
 * Converts addresses from and to text, leaving the strict parsing to the shared hex helpers and
 * adding the mixed-case checksum on output.
 */
#include "base/address.h"

#include "base/keccak.h"

namespace cv {

Result<Address> Address::UnmarshalText(std::string_view text) {
  Address address;
  CV_TRY(hex::UnmarshalFixedText("Address", text, address));
  return address;
}

std::string Address::Hex() const {
  std::string digits = Bytes2Hex(*this);
  // The hash covers the lower-case digits as text, not the 20 bytes.
  const Hash digest = Keccak256(AsBytes(digits));

  for (size_t i = 0; i < digits.size(); ++i) {
    // Digit i pairs with nibble i of the digest, high nibble first, and becomes upper case if that
    // nibble is 8 or more. Decimal digits sort below 'a' and stay as they are.
    const uint8_t top_bit_of_nibble = i % 2 == 0 ? 0x80 : 0x08;
    if (digits[i] >= 'a' && (digest[i / 2] & top_bit_of_nibble) != 0) {
      digits[i] += 'A' - 'a';
    }
  }
  return "0x" + digits;
}

std::string Address::Format(char verb, bool alternate) const {
  return FormatFixedBytes(*this, Hex(), "address", verb, alternate);
}

Result<UnprefixedAddress> UnprefixedAddress::UnmarshalText(std::string_view text) {
  UnprefixedAddress address;
  CV_TRY(hex::UnmarshalFixedUnprefixedText("UnprefixedAddress", text, address.Value));
  return address;
}

bool IsHexAddress(std::string_view text) {
  return UnprefixedAddress::UnmarshalText(text).has_value();
}

}  // namespace cv
