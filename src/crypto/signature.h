#pragma once

#include "crypto/keys.h"
#include "crypto/secp256k1/ecdsa.h"

namespace cv::crypto {

using secp256k1::DigestLength;
using secp256k1::RecoveryIDOffset;
using secp256k1::Signature;
using secp256k1::SignatureLength;
using secp256k1::VerifySignature;

/// Signs a 32-byte digest. V is 0 or 1, and the same input always gives the same signature.
Result<Signature> Sign(ByteView digest, const PrivateKey& key);

/// The key that made a 65-byte signature; `PubkeyToAddress` takes it as it is.
inline Result<secp256k1::UncompressedPoint> Ecrecover(ByteView digest, ByteView signature) {
  return secp256k1::RecoverPubkey(digest, signature);
}

/// Whether `v` is 0 or 1 and `r` and `s` lie in [1, N). From Homestead on, `s` may not exceed N/2.
bool ValidateSignatureValues(uint8_t v, const U256& r, const U256& s, bool homestead);
bool ValidateSignatureValues(uint8_t v, const BigInt& r, const BigInt& s, bool homestead);

}  // namespace cv::crypto
