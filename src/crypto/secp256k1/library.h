#pragma once

#include <optional>

#include <secp256k1.h>

#include "crypto/secp256k1/curve.h"

// What this folder's own files share of libsecp256k1.
namespace cv::secp256k1 {

inline constexpr size_t kScalarSize = 32;

/// The one context of the process, made on first use. Misuse of the library panics.
const secp256k1_context* SharedContext();

/// Reads either encoding. Absent unless the point is on the curve.
std::optional<secp256k1_pubkey> ParsePubkey(ByteView data);

template <class Encoding>
Encoding Serialize(const secp256k1_pubkey& key) {
  constexpr bool kCompress = std::same_as<Encoding, CompressedPoint>;
  Encoding data;
  size_t size = data.size();
  secp256k1_ec_pubkey_serialize(SharedContext(), data.data(), &size, &key,
                                kCompress ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
  return data;
}

}  // namespace cv::secp256k1
