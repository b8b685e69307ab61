/*
 * Signs, recovers, verifies and converts keys with libsecp256k1. The library's C functions read
 * fixed sizes behind bare pointers, so lengths are tested before the pointers are handed over.
 * Keys travel as the opaque secp256k1_pubkey: ParsePubkey fills it, and Serialize writes it out in
 * the encoding asked for. Nothing is kept between calls but the shared context.
 */
#include "crypto/secp256k1/ecdsa.h"

#include <secp256k1_recovery.h>

#include "crypto/secp256k1/library.h"

namespace cv::secp256k1 {

Result<Signature> Sign(ByteView message, ByteView secret_key) {
  const secp256k1_context* context = SharedContext();
  if (message.size() != DigestLength) {
    return ErrInvalidMsgLen;
  }
  // The size goes first, because the library reads 32 bytes whatever the view holds. It then
  // refuses zero and anything not below the group order.
  if (secret_key.size() != kScalarSize || !secp256k1_ec_seckey_verify(context, secret_key.data())) {
    return ErrInvalidKey;
  }

  secp256k1_ecdsa_recoverable_signature made;
  if (!secp256k1_ecdsa_sign_recoverable(context, &made, message.data(), secret_key.data(),
                                        secp256k1_nonce_function_rfc6979, nullptr)) {
    return ErrSignFailed;
  }

  Signature signature;
  int id = 0;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(context, signature.data(), &id, &made);
  signature[RecoveryIDOffset] = static_cast<uint8_t>(id);
  return signature;
}

Result<UncompressedPoint> RecoverPubkey(ByteView message, ByteView signature) {
  if (message.size() != DigestLength) {
    return ErrInvalidMsgLen;
  }
  if (signature.size() != SignatureLength) {
    return ErrInvalidSignatureLen;
  }
  // The byte is unsigned, so the id can't be negative. An id above 3 has to stop here: the library
  // takes it for an illegal argument, which panics instead of returning an error.
  const int id = signature[RecoveryIDOffset];
  if (id >= 4) {
    return ErrInvalidRecoveryID;
  }

  const secp256k1_context* context = SharedContext();
  secp256k1_ecdsa_recoverable_signature parsed;
  secp256k1_pubkey key;
  if (!secp256k1_ecdsa_recoverable_signature_parse_compact(context, &parsed, signature.data(),
                                                           id) ||
      !secp256k1_ecdsa_recover(context, &key, &parsed, message.data())) {
    return ErrRecoverFailed;
  }
  return Serialize<UncompressedPoint>(key);
}

bool VerifySignature(ByteView pubkey, ByteView message, ByteView signature) {
  if (message.size() != DigestLength || signature.size() != RecoveryIDOffset) {
    return false;
  }

  const secp256k1_context* context = SharedContext();
  const std::optional<secp256k1_pubkey> key = ParsePubkey(pubkey);
  secp256k1_ecdsa_signature parsed;
  // The library's verification refuses a high S, and nothing here normalizes one.
  return key && secp256k1_ecdsa_signature_parse_compact(context, &parsed, signature.data()) &&
         secp256k1_ecdsa_verify(context, &parsed, message.data(), &*key);
}

std::optional<Point> DecompressPubkey(ByteView pubkey) {
  // ParsePubkey would take the 65-byte encoding too, so the size test is what limits this to
  // compressed keys.
  const auto key = pubkey.size() == CompressedPoint::kSize ? ParsePubkey(pubkey) : std::nullopt;
  return key ? BitCurve::Unmarshal(Serialize<UncompressedPoint>(*key)) : std::nullopt;
}

std::optional<CompressedPoint> CompressPubkey(const U256& x, const U256& y) {
  // Marshal doesn't test the point; parsing its output does.
  const auto key = ParsePubkey(BitCurve::Marshal({x, y}));
  return key ? std::optional(Serialize<CompressedPoint>(*key)) : std::nullopt;
}

bool AddToSecretKey(ByteSpan secret_key, ByteView tweak) {
  return secret_key.size() == kScalarSize && tweak.size() == kScalarSize &&
         secp256k1_ec_seckey_tweak_add(SharedContext(), secret_key.data(), tweak.data());
}

}  // namespace cv::secp256k1
