/*
 * Turns block selectors into text and back. Tags and numbers share one int64, and both directions
 * look tags up in one table. The two JSON readers use the same parser and differ in the wording of
 * the overflow error.
 */
#include "chain/block_number.h"

#include "base/json/decode.h"

namespace cv::chain {
namespace {

constexpr std::pair<BlockNumber, std::string_view> kTags[] = {
    {SafeBlockNumber, "safe"},         {FinalizedBlockNumber, "finalized"},
    {LatestBlockNumber, "latest"},     {PendingBlockNumber, "pending"},
    {EarliestBlockNumber, "earliest"},
};

Result<BlockNumber> ParseBlockNumber(std::string_view text, std::string_view too_large) {
  for (const auto& [number, name] : kTags) {
    if (text == name) {
      return number;
    }
  }

  const uint64_t number = CV_TRY(hex::DecodeUint64(text));
  // A larger number would turn negative in the cast: 2^64 - 2 would read as "latest".
  if (!std::in_range<int64_t>(number)) {
    return Error(std::string(too_large));
  }
  return BlockNumber(static_cast<int64_t>(number));
}

}  // namespace

std::string BlockNumber::String() const {
  // Zero comes out as "earliest", not "0x0".
  for (const auto& [number, name] : kTags) {
    if (*this == number) {
      return std::string(name);
    }
  }
  return value_ < 0 ? fmt::format("<invalid {}>", value_) : hex::EncodeUint64(value_);
}

Result<BlockNumber> BlockNumber::UnmarshalText(std::string_view text) {
  return ParseBlockNumber(text, "block number larger than int64");
}

Status BlockNumber::UnmarshalJSON(const json::Value& value) {
  *this = CV_TRY(UnmarshalText(value.IsString() ? std::string(value.Text()) : value.String()));
  return {};
}

std::string BlockNumberOrHash::String() const {
  if (BlockNumber) {
    return BlockNumber->String();
  }
  return BlockHash ? BlockHash->String() : "nil";
}

Status BlockNumberOrHash::UnmarshalJSON(const json::Value& value) {
  if (value.IsObject() || value.IsNull()) {
    // Decoding into a fresh selector keeps old values out of fields that the object lacks.
    BlockNumberOrHash selector;
    CV_TRY(json::DecodeFields(value, selector));
    if (selector.BlockNumber && selector.BlockHash) {
      return Error("cannot specify both BlockHash and BlockNumber, choose one or the other");
    }
    *this = selector;
    return {};
  }

  const auto text = CV_TRY(json::Decode<std::string>(value));
  // Length decides: a hash is 0x and two digits a byte, while a uint64 needs at most 16 digits
  // after the 0x.
  if (text.size() == 2 + 2 * HashLength) {
    BlockHash = CV_TRY(Hash::UnmarshalText(text));
  } else {
    BlockNumber = CV_TRY(ParseBlockNumber(text, "blocknumber too high"));
  }
  return {};
}

}  // namespace cv::chain
