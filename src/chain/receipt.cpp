/*
 * Translates receipts to and from their binary forms: a bare RLP list for a legacy receipt, or a
 * type byte and then the list for the others. Writing goes through `ToRLP`, and reading ends in
 * `SetFromRLP`, whichever form came in. Deposits add two optional items at the end of the list.
 * `EncodeIndex` gives the variant for the receipts root, and `CreateBloom` builds the log filter.
 */
#include "chain/receipt.h"

#include "chain/envelope.h"
#include "chain/rlp_hash.h"
#include "chain/tx_data.h"
#include "codec/rlp/decode.h"

namespace cv::chain {
namespace {

struct ReceiptRLP {
  Bytes PostStateOrStatus;
  uint64_t CumulativeGasUsed = 0;
  chain::Bloom Bloom;
  std::vector<Log> Logs;
};

CV_RECORD(ReceiptRLP, CV_FIELD(PostStateOrStatus), CV_FIELD(CumulativeGasUsed), CV_FIELD(Bloom),
          CV_FIELD(Logs));

// The optional items come last because RLP items have no names: a missing one shows only by the
// list ending early.
struct DepositReceiptRLP : ReceiptRLP {
  std::optional<uint64_t> DepositNonce;
  std::optional<uint64_t> DepositReceiptVersion;
};

CV_RECORD(DepositReceiptRLP, CV_GROUP(ReceiptRLP), CV_FIELD(DepositNonce).RLPOptional(),
          CV_FIELD(DepositReceiptVersion).RLPOptional());

ReceiptRLP ToRLP(const Receipt& receipt) {
  return {receipt.StatusEncoding(), receipt.CumulativeGasUsed, receipt.Bloom, receipt.Logs};
}

// The status is set last and is the one step that can fail, so by then the other fields have
// already been replaced.
Status SetFromRLP(Receipt& receipt, uint8_t type, ReceiptRLP decoded) {
  receipt.Type = type;
  receipt.CumulativeGasUsed = decoded.CumulativeGasUsed;
  receipt.Bloom = decoded.Bloom;
  receipt.Logs = std::move(decoded.Logs);
  return receipt.SetStatus(decoded.PostStateOrStatus);
}

bool IsKnownType(uint8_t type) { return type <= BlobTxType || type == DepositTxType; }

Status DecodeTyped(Receipt& receipt, ByteView input) {
  // A type byte needs at least one byte of payload after it. The check also makes the read of
  // `input[0]` valid.
  if (input.size() < 2) {
    return ErrShortTypedReceipt;
  }
  const uint8_t type = input[0];
  // A legacy receipt has no type byte, so an explicit 0 is refused and each receipt keeps a single
  // encoding.
  if (type == LegacyTxType || !IsKnownType(type)) {
    return ErrTxTypeNotSupported;
  }
  if (type != DepositTxType) {
    return SetFromRLP(receipt, type, CV_TRY(rlp::DecodeBytes<ReceiptRLP>(input.subspan(1))));
  }

  DepositReceiptRLP deposit = CV_TRY(rlp::DecodeBytes<DepositReceiptRLP>(input.subspan(1)));
  receipt.DepositNonce = deposit.DepositNonce;
  receipt.DepositReceiptVersion = deposit.DepositReceiptVersion;
  // The conversion keeps just the `ReceiptRLP` part, which is why the two deposit fields are
  // copied separately.
  return SetFromRLP(receipt, type, std::move(deposit));
}

}  // namespace

Bytes Receipt::StatusEncoding() const {
  if (!PostState.empty()) {
    return PostState;
  }
  // Failure is an empty string because RLP writes the integer zero that way.
  return Status == ReceiptStatusFailed ? Bytes() : Bytes{ReceiptStatusSuccessful};
}

Status Receipt::SetStatus(ByteView encoding) {
  // The length tells the forms apart: none for failure, one for success, 32 for a state root. A
  // single zero byte is an error, as failure must be empty.
  if (encoding.empty()) {
    Status = ReceiptStatusFailed;
  } else if (encoding.size() == 1 && encoding[0] == ReceiptStatusSuccessful) {
    Status = ReceiptStatusSuccessful;
  } else if (encoding.size() == HashLength) {
    PostState = CopyBytes(encoding);
  } else {
    return Errorf("invalid receipt status {}", Bytes2Hex(encoding));
  }
  return {};
}

StorageSize Receipt::Size() const {
  constexpr size_t kFixedSize = 536;
  constexpr size_t kFixedLogSize = 168;

  // A receipt with no post state and one log of two topics and 32 data bytes counts as 536 + 168 +
  // 32 + 64 = 800.
  size_t size = kFixedSize + PostState.size();
  for (const Log& log : Logs) {
    size += kFixedLogSize + log.Data.size() + HashLength * log.Topics.size();
  }
  return StorageSize(size);
}

Result<Bytes> Receipt::MarshalBinary() const {
  if (Type == DepositTxType) {
    return PrefixedRLP(Type, DepositReceiptRLP{ToRLP(*this), DepositNonce, DepositReceiptVersion});
  }
  return Type == LegacyTxType ? rlp::EncodeToBytes(ToRLP(*this)) : PrefixedRLP(Type, ToRLP(*this));
}

Status Receipt::UnmarshalBinary(ByteView input) {
  if (IsLegacyForm(input)) {
    return SetFromRLP(*this, LegacyTxType, CV_TRY(rlp::DecodeBytes<ReceiptRLP>(input)));
  }
  return DecodeTyped(*this, input);
}

Status Receipt::EncodeRLP(rlp::EncoderBuffer& out) const {
  WriteEnvelope(out, Type == LegacyTxType, CV_TRY(MarshalBinary()));
  return {};
}

Status Receipt::DecodeRLP(rlp::Stream& stream) {
  // A legacy receipt is taken with its list header, which is part of its encoding. A typed one is
  // wrapped in a string, whose header `Bytes` strips.
  if (CV_TRY(NextIsLegacy(stream))) {
    return UnmarshalBinary(CV_TRY(stream.Raw()));
  }
  return DecodeTyped(*this, CV_TRY(stream.Bytes()));
}

// The caller must keep `index` in range. An unknown type is no error here: it yields its type byte
// alone.
Result<Bytes> EncodeIndex(const Receipts& receipts, size_t index) {
  const Receipt& receipt = receipts[index];
  if (!IsKnownType(receipt.Type)) {
    return Bytes{receipt.Type};
  }
  if (receipt.Type == DepositTxType && !receipt.DepositReceiptVersion) {
    return PrefixedRLP(receipt.Type, ToRLP(receipt));
  }
  return receipt.MarshalBinary();
}

// Works from the logs and does not read the receipts' own `Bloom` fields. Log data is not added,
// so the filter cannot be searched for it.
Bloom CreateBloom(std::span<const Receipt> receipts) {
  Bloom bloom;
  for (const Receipt& receipt : receipts) {
    for (const Log& log : receipt.Logs) {
      bloom.Add(log.Address);
      for (const Hash& topic : log.Topics) {
        bloom.Add(topic);
      }
    }
  }
  return bloom;
}

}  // namespace cv::chain
