#pragma once

#include <string_view>

#include "base/error.h"

/// The parameter sets of the elliptic-curve integrated encryption scheme.
namespace cv::ecies {

inline constexpr FixedError ErrInvalidKeyLen{"ecies: invalid key size (> 512) in ECIESParams"};

enum class Curve { kSecp256k1, kP256, kP384, kP521 };

inline constexpr Curve DefaultCurve = Curve::kSecp256k1;

/// Algorithms go by the names that OpenSSL knows, sizes are in bytes.
struct Params {
  std::string_view Hash;
  std::string_view Cipher = "AES";
  size_t BlockSize = 16;
  size_t KeyLen = 0;
};

inline constexpr Params ECIES_AES128_SHA256{.Hash = "SHA-256", .KeyLen = 16};
inline constexpr Params ECIES_AES192_SHA384{.Hash = "SHA-384", .KeyLen = 24};
inline constexpr Params ECIES_AES256_SHA512{.Hash = "SHA-512", .KeyLen = 32};

constexpr const Params& ParamsFromCurve(Curve curve) {
  switch (curve) {
    case Curve::kP384:
      return ECIES_AES192_SHA384;
    case Curve::kP521:
      return ECIES_AES256_SHA512;
    default:
      return ECIES_AES128_SHA256;
  }
}

}  // namespace cv::ecies
