#include "chain/header.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/conditional.h"
#include "chain/hashes.h"
#include "chain/rlp_hash.h"
#include "codec/rlp/decode.h"

namespace cv::chain {

CV_RECORD(Header, CV_CAMEL_FIELD(ParentHash).Required(),
          CV_FIELD(UncleHash, "sha3Uncles").Required(), CV_FIELD(Coinbase, "miner").SkipNull(),
          CV_FIELD(Root, "stateRoot").Required(), CV_FIELD(TxHash, "transactionsRoot").Required(),
          CV_FIELD(ReceiptHash, "receiptsRoot").Required(), CV_FIELD(Bloom, "logsBloom").Required(),
          CV_CAMEL_FIELD(Difficulty).As<HexForm>().Required(),
          CV_CAMEL_FIELD(Number).As<HexForm>().Required(),
          CV_CAMEL_FIELD(GasLimit).As<HexForm>().Required(),
          CV_CAMEL_FIELD(GasUsed).As<HexForm>().Required(),
          CV_FIELD(Time, "timestamp").As<HexForm>().Required(),
          CV_FIELD(Extra, "extraData").Required(), CV_FIELD(MixDigest, "mixHash").SkipNull(),
          CV_CAMEL_FIELD(Nonce).SkipNull(),
          CV_FIELD(BaseFee, "baseFeePerGas").As<HexForm>().SkipNull().RLPOptional(),
          CV_FIELD(WithdrawalsHash, "withdrawalsRoot").SkipNull().RLPOptional(),
          CV_CAMEL_FIELD(BlobGasUsed).As<HexForm>().SkipNull().RLPOptional(),
          CV_CAMEL_FIELD(ExcessBlobGas).As<HexForm>().SkipNull().RLPOptional(),
          CV_FIELD(ParentBeaconRoot, "parentBeaconBlockRoot").SkipNull().RLPOptional(),
          CV_FIELD(RequestsHash, "requestsRoot").SkipNull().RLPOptional());

Result<BlockNonce> BlockNonce::UnmarshalText(std::string_view text) {
  BlockNonce nonce;
  CV_TRY(hex::UnmarshalFixedText("BlockNonce", text, nonce));
  return nonce;
}

BlockNonce EncodeNonce(uint64_t value) {
  BlockNonce nonce;
  StoreBigEndian(nonce.data(), value);
  return nonce;
}

Result<Hash> Header::Hash() const { return RLPHash(*this); }

StorageSize Header::Size() const {
  constexpr size_t kFixedSize = 592;
  const size_t bits = Difficulty.BitLen() + Number.BitLen() + (BaseFee ? BaseFee->BitLen() : 0);
  return StorageSize(kFixedSize + Extra.size() + bits / 8);
}

Status Header::SanityCheck() const {
  if (!Number.IsUint64()) {
    return Errorf("too large block number: bitlen {}", Number.BitLen());
  }
  if (Difficulty.BitLen() > 80) {
    return Errorf("too large block difficulty: bitlen {}", Difficulty.BitLen());
  }
  if (Extra.size() > 100 * 1024) {
    return Errorf("too large block extradata: size {}", Extra.size());
  }
  if (BaseFee && BaseFee->BitLen() > 256) {
    return Errorf("too large base fee: bitlen {}", BaseFee->BitLen());
  }
  return {};
}

bool Header::EmptyBody() const {
  return TxHash == EmptyTxsHash && UncleHash == EmptyUncleHash &&
         WithdrawalsHash.value_or(EmptyWithdrawalsHash) == EmptyWithdrawalsHash &&
         RequestsHash.value_or(EmptyRequestsHash) == EmptyRequestsHash;
}

bool Header::EmptyReceipts() const { return ReceiptHash == EmptyReceiptsHash; }

Status Header::CheckTransactionConditional(const TransactionConditional& conditional) const {
  if (Number < conditional.BlockNumberMin.value_or(Number)) {
    return Error("failed block number minimum constraint");
  }
  if (Number > conditional.BlockNumberMax.value_or(Number)) {
    return Error("failed block number maximmum constraint");
  }
  if (Time < conditional.TimestampMin.value_or(Time)) {
    return Error("failed timestamp minimum constraint");
  }
  if (Time > conditional.TimestampMax.value_or(Time)) {
    return Error("failed timestamp maximum constraint");
  }
  return {};
}

Status Header::EncodeRLP(rlp::EncoderBuffer& out) const { return rlp::EncodeFields(out, *this); }

Status Header::DecodeRLP(rlp::Stream& stream) { return rlp::DecodeFields(stream, *this); }

void Header::MarshalJSON(json::Writer& writer) const {
  const Result<cv::Hash> hash = Hash();
  if (!hash) {
    writer.Fail(hash.error());
    return;
  }

  writer.BeginObject();
  json::EncodeFields(writer, *this);
  writer.Key("hash").WriteHex(*hash);
  writer.EndObject();
}

Status Header::UnmarshalJSON(const json::Value& value) {
  CV_TRY(json::DecodeFields(value, *this));

  // Nodes have renamed this field, and without it the header would hash to another block's name.
  const json::Value renamed = value["requestsHash"];
  return renamed.IsNull() ? Status() : json::DecodeInto(renamed, RequestsHash);
}

}  // namespace cv::chain
