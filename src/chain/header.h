#pragma once

#include <optional>

#include "base/address.h"
#include "base/hash.h"
#include "base/json/writer.h"
#include "base/storage_size.h"
#include "chain/bloom.h"
#include "codec/rlp/encoder_buffer.h"
#include "codec/rlp/stream.h"

namespace cv::chain {

struct TransactionConditional;

/// The nonce of a proof of work.
struct BlockNonce : FixedBytes<8> {
  static Result<BlockNonce> UnmarshalText(std::string_view text);

  uint64_t Uint64() const { return LoadBigEndian<uint64_t>(data()); }
};

BlockNonce EncodeNonce(uint64_t value);

struct Header {
  cv::Hash ParentHash;
  cv::Hash UncleHash;
  Address Coinbase;
  cv::Hash Root;
  cv::Hash TxHash;
  cv::Hash ReceiptHash;
  chain::Bloom Bloom;
  BigInt Difficulty;
  BigInt Number;
  uint64_t GasLimit = 0;
  uint64_t GasUsed = 0;
  uint64_t Time = 0;
  Bytes Extra;
  cv::Hash MixDigest;
  BlockNonce Nonce;

  // Later upgrades added these, in this order. Absent differs from zero.
  std::optional<BigInt> BaseFee;
  std::optional<cv::Hash> WithdrawalsHash;
  std::optional<uint64_t> BlobGasUsed;
  std::optional<uint64_t> ExcessBlobGas;
  std::optional<cv::Hash> ParentBeaconRoot;
  std::optional<cv::Hash> RequestsHash;

  /// The block's hash. Fails only if a number is negative, which a decoded header's never is.
  Result<cv::Hash> Hash() const;

  /// An estimate of the memory that the header takes.
  StorageSize Size() const;

  /// Refuses fields that are larger than any real chain's.
  Status SanityCheck() const;

  bool EmptyBody() const;
  bool EmptyReceipts() const;

  /// Checks the bounds on number and time.
  Status CheckTransactionConditional(const TransactionConditional& conditional) const;

  Status EncodeRLP(rlp::EncoderBuffer& out) const;
  Status DecodeRLP(rlp::Stream& stream);

  /// Writes the hash after the fields; reading ignores it.
  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const Header&) const = default;
};

}  // namespace cv::chain
