#pragma once

#include "base/result.h"
#include "crypto/secp256k1/curve.h"

/// libsecp256k1 behind checked lengths. Most callers want crypto/keys.h or crypto/signature.h.
namespace cv::secp256k1 {

inline constexpr FixedError ErrInvalidMsgLen{"invalid message length, need 32 bytes"};
inline constexpr FixedError ErrInvalidSignatureLen{"invalid signature length"};
inline constexpr FixedError ErrInvalidRecoveryID{"invalid signature recovery id"};
inline constexpr FixedError ErrInvalidKey{"invalid private key"};
inline constexpr FixedError ErrSignFailed{"signing failed"};
inline constexpr FixedError ErrRecoverFailed{"recovery failed"};

inline constexpr size_t DigestLength = 32;
inline constexpr size_t SignatureLength = 65;
inline constexpr size_t RecoveryIDOffset = 64;

/// R, S and the recovery id V, to which nothing is added.
struct Signature : FixedBytes<SignatureLength> {};

/// Signs with the deterministic nonce of RFC 6979.
Result<Signature> Sign(ByteView message, ByteView secret_key);

Result<UncompressedPoint> RecoverPubkey(ByteView message, ByteView signature);

/// Checks a signature of 64 bytes, without V and with a low S, against a key in either encoding.
bool VerifySignature(ByteView pubkey, ByteView message, ByteView signature);

// Both are absent for a point off the curve.
std::optional<Point> DecompressPubkey(ByteView pubkey);
std::optional<CompressedPoint> CompressPubkey(const U256& x, const U256& y);

/// Adds `tweak` to `secret_key` modulo the group order, in constant time; both have 32 bytes. False
/// if the key is invalid, the tweak not below the order or the sum zero; the key is then unusable.
[[nodiscard]] bool AddToSecretKey(ByteSpan secret_key, ByteView tweak);

}  // namespace cv::secp256k1
