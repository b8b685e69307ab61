/*
 * Defines the JSON form of a genesis block. `Genesis` is written and read through one record,
 * which stands ahead of the two methods that use it, while `UnprefixedAlloc` writes its own
 * object.
 */
#include "genesis/genesis.h"

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::genesis {

// Gas limit, difficulty and allocation are marked required, and are the three fields without
// `SkipNull`. The keys `mixHash` and `baseFeePerGas` differ from their member names.
CV_RECORD(Genesis, CV_CAMEL_FIELD(Config).SkipNull(),
          CV_CAMEL_FIELD(Nonce).As<HexOrDecimalForm>().SkipNull(),
          CV_CAMEL_FIELD(Timestamp).As<HexOrDecimalForm>().SkipNull(),
          CV_CAMEL_FIELD(ExtraData).SkipNull(),
          CV_CAMEL_FIELD(GasLimit).As<HexOrDecimalForm>().Required(),
          CV_CAMEL_FIELD(Difficulty).As<HexOrDecimalForm>().Required(),
          CV_FIELD(Mixhash, "mixHash").SkipNull(), CV_CAMEL_FIELD(Coinbase).SkipNull(),
          CV_CAMEL_FIELD(Alloc).Required(),
          CV_CAMEL_FIELD(Number).As<HexOrDecimalForm>().SkipNull(),
          CV_CAMEL_FIELD(GasUsed).As<HexOrDecimalForm>().SkipNull(),
          CV_CAMEL_FIELD(ParentHash).SkipNull(),
          CV_FIELD(BaseFee, "baseFeePerGas").As<HexOrDecimalForm>().SkipNull(),
          CV_CAMEL_FIELD(ExcessBlobGas).As<HexOrDecimalForm>().SkipNull(),
          CV_CAMEL_FIELD(BlobGasUsed).As<HexOrDecimalForm>().SkipNull(),
          CV_CAMEL_FIELD(StateHash).OmitEmpty().SkipNull());

void UnprefixedAlloc::MarshalJSON(json::Writer& writer) const {
  writer.BeginObject();
  for (const auto& [address, account] : *this) {
    // The wrapper gives the key its unprefixed address text. An empty allocation still yields an
    // object, with no keys.
    json::Encode(writer.Key(UnprefixedAddress{address}.MarshalText()), account);
  }
  writer.EndObject();
}

void Genesis::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status Genesis::UnmarshalJSON(const json::Value& value) { return json::DecodeFields(value, *this); }

}  // namespace cv::genesis
