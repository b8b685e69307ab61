/*
 * Converts receipts and logs to and from their database encoding, through private records whose
 * field order is the stored layout. Writing uses the current layout only. Reading takes the whole
 * item as raw bytes, tries the current layout and, if that fails, decodes the same bytes as the
 * older one.
 */
#include "chain/stored_receipt.h"

#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"

namespace cv::chain {
namespace {

// Adds no members, so a decoded value can be sliced to a plain Log.
struct LegacyStoredLogRLP : Log {};

CV_RECORD(LegacyStoredLogRLP, CV_FIELD(Address), CV_FIELD(Topics), CV_FIELD(Data),
          CV_FIELD(BlockNumber), CV_FIELD(TxHash), CV_FIELD(TxIndex), CV_FIELD(BlockHash),
          CV_FIELD(Index));

struct StoredReceiptRLP {
  Bytes PostStateOrStatus;
  uint64_t CumulativeGasUsed = 0;
  std::vector<Log> Logs;
  std::optional<uint64_t> DepositNonce;
  std::optional<uint64_t> DepositReceiptVersion;
};

CV_RECORD(StoredReceiptRLP, CV_FIELD(PostStateOrStatus), CV_FIELD(CumulativeGasUsed),
          CV_FIELD(Logs), CV_FIELD(DepositNonce).RLPOptional(),
          CV_FIELD(DepositReceiptVersion).RLPOptional());

struct LegacyCorvaneStoredReceiptRLP {
  Bytes PostStateOrStatus;
  uint64_t CumulativeGasUsed = 0;
  // These logs go through LogForStorage::DecodeRLP, so each may itself be in either log layout.
  std::vector<LogForStorage> Logs;
  BigInt L1GasUsed;
  BigInt L1GasPrice;
  BigInt L1Fee;
  std::string FeeScalar;
};

CV_RECORD(LegacyCorvaneStoredReceiptRLP, CV_FIELD(PostStateOrStatus), CV_FIELD(CumulativeGasUsed),
          CV_FIELD(Logs), CV_FIELD(L1GasUsed), CV_FIELD(L1GasPrice), CV_FIELD(L1Fee),
          CV_FIELD(FeeScalar));

Status SetOutcome(Receipt& receipt, const auto& stored) {
  CV_TRY(receipt.SetStatus(stored.PostStateOrStatus));
  receipt.CumulativeGasUsed = stored.CumulativeGasUsed;
  receipt.Logs.assign(stored.Logs.begin(), stored.Logs.end());
  // The bloom is computed from the receipt itself, so the logs must be in place first.
  receipt.Bloom = CreateBloom({&receipt, 1});
  return {};
}

Status DecodeCurrent(Receipt& receipt, ByteView input) {
  const auto stored = CV_TRY(rlp::DecodeBytes<StoredReceiptRLP>(input));
  CV_TRY(SetOutcome(receipt, stored));
  // Without a nonce, both deposit fields stay as the receipt had them.
  if (stored.DepositNonce) {
    receipt.DepositNonce = stored.DepositNonce;
    receipt.DepositReceiptVersion = stored.DepositReceiptVersion;
  }
  return {};
}

Status DecodeLegacy(Receipt& receipt, ByteView input) {
  const auto stored = CV_TRY(rlp::DecodeBytes<LegacyCorvaneStoredReceiptRLP>(input));
  CV_TRY(SetOutcome(receipt, stored));
  // An empty scalar skips the parser and gives a default value. Parsing comes before the L1 fields
  // are set, so a bad scalar leaves them untouched.
  const Result<BigFloat> scalar =
      stored.FeeScalar.empty() ? BigFloat() : BigFloat::UnmarshalText(stored.FeeScalar);
  if (!scalar) {
    return Error("cannot parse fee scalar");
  }

  receipt.L1GasUsed = stored.L1GasUsed;
  receipt.L1GasPrice = stored.L1GasPrice;
  receipt.L1Fee = stored.L1Fee;
  receipt.FeeScalar = *scalar;
  return {};
}

}  // namespace

Status LogForStorage::EncodeRLP(rlp::EncoderBuffer& out) const {
  return rlp::EncodeFields<Log>(out, *this);
}

Status LogForStorage::DecodeRLP(rlp::Stream& stream) {
  const Bytes input = CV_TRY(stream.Raw());
  const Result<Log> current = rlp::DecodeBytes<Log>(input);
  // Whichever layout matched, only the address, topics and data are kept. The other fields of an
  // older log return to their defaults.
  const Log log = current ? *current : CV_TRY(rlp::DecodeBytes<LegacyStoredLogRLP>(input));
  *this = {{.Address = log.Address, .Topics = log.Topics, .Data = log.Data}};
  return {};
}

Status ReceiptForStorage::EncodeRLP(rlp::EncoderBuffer& out) const {
  // The version is written only beside a nonce, just as DecodeCurrent reads it.
  return rlp::Encode(out, StoredReceiptRLP{StatusEncoding(), CumulativeGasUsed, Logs, DepositNonce,
                                           DepositNonce ? DepositReceiptVersion : std::nullopt});
}

Status ReceiptForStorage::DecodeRLP(rlp::Stream& stream) {
  const Bytes input = CV_TRY(stream.Raw());
  // If both layouts fail, the caller sees the error of the older one.
  return DecodeCurrent(*this, input) ? cv::Status() : DecodeLegacy(*this, input);
}

}  // namespace cv::chain
