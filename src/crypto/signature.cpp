/*
 * Signs digests through the secp256k1 wrapper and tests signature values for their range.
 */
#include "crypto/signature.h"

namespace cv::crypto {

Result<Signature> Sign(ByteView digest, const PrivateKey& key) {
  if (digest.size() != DigestLength) {
    return Errorf("hash is required to be exactly {} bytes ({})", DigestLength, digest.size());
  }
  return secp256k1::Sign(digest, FromECDSA(key));
}

bool ValidateSignatureValues(uint8_t v, const U256& r, const U256& s, bool homestead) {
  constexpr U256 kOrder = secp256k1::BitCurve::Params().N;
  // Both bounds are inclusive. N is odd, so N >> 1 is (N - 1) / 2.
  const U256 highest_s = homestead ? kOrder >> 1 : kOrder - 1;
  return v <= 1 && !r.IsZero() && r < kOrder && !s.IsZero() && s <= highest_s;
}

bool ValidateSignatureValues(uint8_t v, const BigInt& r, const BigInt& s, bool homestead) {
  // A number without a U256 value becomes zero, which the check refuses.
  return ValidateSignatureValues(v, r.ToU256().value_or(0), s.ToU256().value_or(0), homestead);
}

}  // namespace cv::crypto
