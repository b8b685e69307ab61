#include "genesis/genesis.h"

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::genesis {

CV_RECORD(Genesis, CV_FIELD(Config, "config").SkipNull(),
          CV_FIELD(Nonce, "nonce").As<HexOrDecimalForm>().SkipNull(),
          CV_FIELD(Timestamp, "timestamp").As<HexOrDecimalForm>().SkipNull(),
          CV_FIELD(ExtraData, "extraData").SkipNull(),
          CV_FIELD(GasLimit, "gasLimit").As<HexOrDecimalForm>().Required(),
          CV_FIELD(Difficulty, "difficulty").As<HexOrDecimalForm>().Required(),
          CV_FIELD(Mixhash, "mixHash").SkipNull(), CV_FIELD(Coinbase, "coinbase").SkipNull(),
          CV_FIELD(Alloc, "alloc").Required(),
          CV_FIELD(Number, "number").As<HexOrDecimalForm>().SkipNull(),
          CV_FIELD(GasUsed, "gasUsed").As<HexOrDecimalForm>().SkipNull(),
          CV_FIELD(ParentHash, "parentHash").SkipNull(),
          CV_FIELD(BaseFee, "baseFeePerGas").As<HexOrDecimalForm>().SkipNull(),
          CV_FIELD(ExcessBlobGas, "excessBlobGas").As<HexOrDecimalForm>().SkipNull(),
          CV_FIELD(BlobGasUsed, "blobGasUsed").As<HexOrDecimalForm>().SkipNull(),
          CV_FIELD(StateHash, "stateHash").OmitEmpty().SkipNull());

void UnprefixedAlloc::MarshalJSON(json::Writer& writer) const {
  writer.BeginObject();
  for (const auto& [address, account] : *this) {
    json::Encode(writer.Key(UnprefixedAddress{address}.MarshalText()), account);
  }
  writer.EndObject();
}

void Genesis::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status Genesis::UnmarshalJSON(const json::Value& value) { return json::DecodeFields(value, *this); }

}  // namespace cv::genesis
