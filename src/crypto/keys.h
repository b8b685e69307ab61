#pragma once

#include <optional>
#include <string_view>

#include "base/address.h"
#include "base/random.h"
#include "crypto/secp256k1/curve.h"
#include "crypto/secret.h"

namespace cv::crypto {

inline constexpr size_t kPrivateKeySize = 32;

using PublicKey = secp256k1::Point;

constexpr secp256k1::BitCurve S256() { return {}; }

/// A valid secp256k1 key pair. It has no text form, and its scalar is wiped when it is destroyed.
class PrivateKey {
 public:
  const PublicKey& Public() const { return public_; }

  bool operator==(const PrivateKey& other) const { return public_ == other.public_; }

 private:
  friend Result<PrivateKey> ToECDSA(ByteView scalar);
  friend ByteView FromECDSA(const PrivateKey& key);

  PrivateKey(ByteView scalar, const PublicKey& point) : scalar_(scalar), public_(point) {}

  Secret<kPrivateKeySize> scalar_;
  PublicKey public_;
};

/// The key of a big-endian scalar of exactly 32 bytes.
Result<PrivateKey> ToECDSA(ByteView scalar);

/// The same for a scalar of any length; absent if it is no valid key.
std::optional<PrivateKey> ToECDSAUnsafe(ByteView scalar);

/// The key of 64 hex digits without a prefix.
Result<PrivateKey> HexToECDSA(std::string_view digits);

Result<PrivateKey> GenerateKey(const RandomSource& random = SystemRandom);

/// The 32 secret bytes, as a view into `key`: no copy is left behind to be wiped.
ByteView FromECDSA(const PrivateKey& key);

secp256k1::UncompressedPoint FromECDSAPub(const PublicKey& key);

// Both fail with "invalid public key" for a point off the curve.
Result<secp256k1::CompressedPoint> CompressPubkey(const PublicKey& key);
Result<PublicKey> DecompressPubkey(ByteView compressed);

Address PubkeyToAddress(const PublicKey& key);
Address PubkeyToAddress(const secp256k1::UncompressedPoint& key);

}  // namespace cv::crypto
