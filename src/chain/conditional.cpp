/*
 * Reads, writes, checks and prices the conditions attached to a transaction. An account's storage
 * comes in one of two JSON shapes, and the shape alone tells which is meant. The bounds on block
 * number and time are optional one by one.
 */
#include "chain/conditional.h"

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::chain {

CV_RECORD(TransactionConditional, CV_CAMEL_FIELD(KnownAccounts).NullIfEmpty().SkipNull(),
          CV_CAMEL_FIELD(BlockNumberMin).As<HexForm>().OmitEmpty().SkipNull(),
          CV_CAMEL_FIELD(BlockNumberMax).As<HexForm>().OmitEmpty().SkipNull(),
          CV_CAMEL_FIELD(TimestampMin).As<HexForm>().OmitEmpty().SkipNull(),
          CV_CAMEL_FIELD(TimestampMax).As<HexForm>().OmitEmpty().SkipNull());

void KnownAccount::MarshalJSON(json::Writer& writer) const {
  if (StorageRoot) {
    json::Encode(writer, *StorageRoot);
  } else {
    json::Encode(writer, StorageSlots);
  }
}

Status KnownAccount::UnmarshalJSON(const json::Value& value) {
  // The root is tried first. If the value is no hash, the slots are decoded, and their error is
  // the one reported. Either assignment resets the other field.
  if (const Result<Hash> root = json::Decode<Hash>(value)) {
    *this = {.StorageRoot = *root};
  } else {
    *this = {.StorageSlots = CV_TRY(json::Decode<decltype(StorageSlots)>(value))};
  }
  return {};
}

Status TransactionConditional::Validate() const {
  // Equal bounds pass, as both are inclusive, and a missing side leaves the range open.
  if (BlockNumberMin && BlockNumberMax && *BlockNumberMin > *BlockNumberMax) {
    return Error("block number minimum constraint must be less than the maximum");
  }
  if (TimestampMin && TimestampMax && *TimestampMin > *TimestampMax) {
    return Error("timestamp minimum constraint must be less than the maximum");
  }
  return {};
}

size_t TransactionConditional::Cost() const {
  size_t cost = 0;
  for (const auto& [address, account] : KnownAccounts) {
    // An account with a root costs 2 and one with three slots 4. Block bounds, one or both, add 1,
    // which makes 7.
    cost += 1 + (account.StorageRoot ? 1 : account.StorageSlots.size());
  }
  cost += BlockNumberMin || BlockNumberMax ? 1 : 0;
  cost += TimestampMin || TimestampMax ? 1 : 0;
  return cost;
}

void TransactionConditional::MarshalJSON(json::Writer& writer) const {
  json::EncodeObject(writer, *this);
}

Status TransactionConditional::UnmarshalJSON(const json::Value& value) {
  return json::DecodeFields(value, *this, {.Strict = true});
}

}  // namespace cv::chain
