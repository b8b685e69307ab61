#pragma once

#include "base/keccak.h"
#include "codec/rlp/encode.h"

namespace cv::chain {

/// Keccak-256 of a value's RLP.
Result<Hash> RLPHash(const auto& value) { return Keccak256(CV_TRY(rlp::EncodeToBytes(value))); }

/// The type byte of an EIP-2718 envelope, then the value's RLP.
Result<Bytes> PrefixedRLP(uint8_t prefix, const auto& value) {
  rlp::EncoderBuffer buffer;
  buffer.Write({&prefix, 1});
  CV_TRY(rlp::Encode(buffer, value));
  return buffer.ToBytes();
}

Result<Hash> PrefixedRLPHash(uint8_t prefix, const auto& value) {
  return Keccak256(CV_TRY(PrefixedRLP(prefix, value)));
}

}  // namespace cv::chain
