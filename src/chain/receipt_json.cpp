/*
 * Maps a receipt to and from a JSON object by means of one field table, which serves both
 * directions, so a change to an entry alters what is written and what is accepted alike. Most
 * numbers travel as hex quantities, through `HexForm` or a helper built on it.
 */
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/receipt.h"

namespace cv::chain {
namespace {

/// A hex quantity of which only the low byte is kept.
struct LowByteForm {
  static std::string Format(uint8_t value) { return hex::EncodeUint64(value); }

  // Parses at 64 bits and then narrows, so "0x102" gives type 2 and no error. If the text is not a
  // valid quantity, `out` keeps its value.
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

// The keys "root", "logsBloom", "transactionHash" and "l1FeeScalar" are spelled out because they
// don't follow from the member names. `FeeScalar` can have a fraction, so it takes no `HexForm`
// and cannot use `Optional`.
CV_RECORD(Receipt, CV_CAMEL_FIELD(Type).As<LowByteForm>().OmitEmpty(),
          CV_FIELD(PostState, "root").SkipNull(), CV_CAMEL_FIELD(Status).As<HexForm>().SkipNull(),
          CV_CAMEL_FIELD(CumulativeGasUsed).As<HexForm>().Required(),
          CV_FIELD(Bloom, "logsBloom").Required(), CV_CAMEL_FIELD(Logs).Required(),
          CV_FIELD(TxHash, "transactionHash").Required(),
          CV_CAMEL_FIELD(ContractAddress).SkipNull(),
          CV_CAMEL_FIELD(GasUsed).As<HexForm>().Required(),
          CV_CAMEL_FIELD(EffectiveGasPrice).As<HexForm>().SkipNull(),
          Optional(CV_CAMEL_FIELD(BlobGasUsed)), Optional(CV_CAMEL_FIELD(BlobGasPrice)),
          Optional(CV_CAMEL_FIELD(DepositNonce)), Optional(CV_CAMEL_FIELD(DepositReceiptVersion)),
          CV_CAMEL_FIELD(BlockHash).SkipNull(), Optional(CV_CAMEL_FIELD(BlockNumber)),
          CV_CAMEL_FIELD(TransactionIndex).As<HexForm>().SkipNull(),
          Optional(CV_CAMEL_FIELD(L1GasPrice)), Optional(CV_CAMEL_FIELD(L1BlobBaseFee)),
          Optional(CV_CAMEL_FIELD(L1GasUsed)), Optional(CV_CAMEL_FIELD(L1Fee)),
          CV_FIELD(FeeScalar, "l1FeeScalar").SkipNull().OmitEmpty(),
          Optional(CV_CAMEL_FIELD(L1BaseFeeScalar)), Optional(CV_CAMEL_FIELD(L1BlobBaseFeeScalar)));

void Receipt::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status Receipt::UnmarshalJSON(const json::Value& value) { return json::DecodeFields(value, *this); }

}  // namespace cv::chain
