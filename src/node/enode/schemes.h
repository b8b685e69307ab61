#pragma once

#include "crypto/keys.h"
#include "node/enr/scheme.h"

namespace cv::enode {

/// The record entry with a node's public key, stored compressed.
struct Secp256k1 {
  crypto::PublicKey Key;

  static std::string_view ENRKey() { return "secp256k1"; }
  Status EncodeRLP(rlp::EncoderBuffer& out) const;
  Status DecodeRLP(rlp::Stream& stream);
};

/// "v4": a secp256k1 signature of 64 bytes, and the Keccak-256 of the key as the address.
struct V4ID final : enr::IdentityScheme {
  std::optional<Bytes> NodeAddr(const enr::Record& record) const override;
  Status Verify(const enr::Record& record, ByteView signature) const override;
};

/// "null", for tests alone: any signature holds, and the address is the entry "nulladdr" or zero.
struct NullID final : enr::IdentityScheme {
  std::optional<Bytes> NodeAddr(const enr::Record& record) const override;
  Status Verify(const enr::Record&, ByteView) const override { return {}; }
};

const enr::SchemeMap& ValidSchemes();

/// Accepts unauthenticated records too.
const enr::SchemeMap& ValidSchemesForTesting();

/// Sets the entries of the "v4" scheme and signs. A failure leaves the record as it was.
Status SignV4(enr::Record& record, const crypto::PrivateKey& key);

}  // namespace cv::enode
