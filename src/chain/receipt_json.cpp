#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/receipt.h"

namespace cv::chain {
namespace {

/// A hex quantity of which only the low byte is kept.
struct LowByteForm {
  static std::string Format(uint8_t value) { return hex::EncodeUint64(value); }

  static Status Parse(std::string_view text, uint8_t& out) {
    uint64_t value = 0;
    CV_TRY(HexForm::Parse(text, value));
    out = static_cast<uint8_t>(value);
    return {};
  }
};

/// A quantity that may be missing or null, and is not written when it is absent.
constexpr auto Optional(auto field) { return field.template As<HexForm>().SkipNull().OmitEmpty(); }

}  // namespace

CV_RECORD(Receipt, CV_FIELD(Type, "type").As<LowByteForm>().OmitEmpty(),
          CV_FIELD(PostState, "root").SkipNull(),
          CV_FIELD(Status, "status").As<HexForm>().SkipNull(),
          CV_FIELD(CumulativeGasUsed, "cumulativeGasUsed").As<HexForm>().Required(),
          CV_FIELD(Bloom, "logsBloom").Required(), CV_FIELD(Logs, "logs").Required(),
          CV_FIELD(TxHash, "transactionHash").Required(),
          CV_FIELD(ContractAddress, "contractAddress").SkipNull(),
          CV_FIELD(GasUsed, "gasUsed").As<HexForm>().Required(),
          CV_FIELD(EffectiveGasPrice, "effectiveGasPrice").As<HexForm>().SkipNull(),
          Optional(CV_FIELD(BlobGasUsed, "blobGasUsed")),
          Optional(CV_FIELD(BlobGasPrice, "blobGasPrice")),
          Optional(CV_FIELD(DepositNonce, "depositNonce")),
          Optional(CV_FIELD(DepositReceiptVersion, "depositReceiptVersion")),
          CV_FIELD(BlockHash, "blockHash").SkipNull(),
          Optional(CV_FIELD(BlockNumber, "blockNumber")),
          CV_FIELD(TransactionIndex, "transactionIndex").As<HexForm>().SkipNull(),
          Optional(CV_FIELD(L1GasPrice, "l1GasPrice")),
          Optional(CV_FIELD(L1BlobBaseFee, "l1BlobBaseFee")),
          Optional(CV_FIELD(L1GasUsed, "l1GasUsed")), Optional(CV_FIELD(L1Fee, "l1Fee")),
          CV_FIELD(FeeScalar, "l1FeeScalar").SkipNull().OmitEmpty(),
          Optional(CV_FIELD(L1BaseFeeScalar, "l1BaseFeeScalar")),
          Optional(CV_FIELD(L1BlobBaseFeeScalar, "l1BlobBaseFeeScalar")));

void Receipt::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status Receipt::UnmarshalJSON(const json::Value& value) { return json::DecodeFields(value, *this); }

}  // namespace cv::chain
