#pragma once

#include "base/big_float.h"
#include "base/json/writer.h"
#include "base/storage_size.h"
#include "chain/bloom.h"
#include "chain/log.h"
#include "codec/rlp/encoder_buffer.h"
#include "codec/rlp/stream.h"

namespace cv::chain {

inline constexpr uint64_t ReceiptStatusFailed = 0;
inline constexpr uint64_t ReceiptStatusSuccessful = 1;
inline constexpr uint64_t TolvekDepositReceiptVersion = 1;

inline constexpr FixedError ErrShortTypedReceipt{"typed receipt too short"};

/// The outcome of a transaction. A decoder that fails may leave it partly filled.
struct Receipt {
  uint8_t Type = 0;
  Bytes PostState;  ///< Before Byzantium, the state root stood in place of the status.
  uint64_t Status = ReceiptStatusFailed;
  uint64_t CumulativeGasUsed = 0;
  chain::Bloom Bloom;
  std::vector<Log> Logs;

  // Of the rest, the binary forms hold only the two fields of deposits.
  Hash TxHash;
  Address ContractAddress;  ///< Zero unless the transaction is a creation.
  uint64_t GasUsed = 0;
  std::optional<BigInt> EffectiveGasPrice;
  uint64_t BlobGasUsed = 0;
  std::optional<BigInt> BlobGasPrice;
  std::optional<uint64_t> DepositNonce;
  std::optional<uint64_t> DepositReceiptVersion;

  Hash BlockHash;
  std::optional<BigInt> BlockNumber;
  uint64_t TransactionIndex = 0;

  // The L1 data fee of a rollup transaction.
  std::optional<BigInt> L1GasPrice;
  std::optional<BigInt> L1BlobBaseFee;
  std::optional<BigInt> L1GasUsed;
  std::optional<BigInt> L1Fee;
  std::optional<BigFloat> FeeScalar;
  std::optional<uint64_t> L1BaseFeeScalar;
  std::optional<uint64_t> L1BlobBaseFeeScalar;

  /// The first item of every binary form: the post state if there is one, or else the status.
  Bytes StatusEncoding() const;
  cv::Status SetStatus(ByteView encoding);

  /// An estimate of the memory that the receipt takes.
  StorageSize Size() const;

  // The same envelope as a transaction's.
  Result<Bytes> MarshalBinary() const;
  cv::Status UnmarshalBinary(ByteView input);
  cv::Status EncodeRLP(rlp::EncoderBuffer& out) const;
  cv::Status DecodeRLP(rlp::Stream& stream);

  void MarshalJSON(json::Writer& writer) const;
  cv::Status UnmarshalJSON(const json::Value& value);

  bool operator==(const Receipt&) const = default;
};

using Receipts = std::vector<Receipt>;

/// What the receipts root commits to. Unlike the binary form, it leaves out the nonce of a deposit
/// whose receipt has no version.
Result<Bytes> EncodeIndex(const Receipts& receipts, size_t index);

/// The filter of the addresses and topics of all logs.
Bloom CreateBloom(std::span<const Receipt> receipts);

}  // namespace cv::chain
