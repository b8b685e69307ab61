#pragma once

#include <optional>

#include "base/hash.h"
#include "base/json/value.h"
#include "base/record.h"

namespace cv::chain {

/// Selects a block in a JSON-RPC call: by its number or, if negative, by a tag.
class BlockNumber {
 public:
  constexpr BlockNumber(int64_t value = 0) : value_(value) {}

  constexpr int64_t Int64() const { return value_; }

  /// A tag's name, or a hex quantity.
  std::string String() const;
  std::string MarshalText() const { return String(); }

  static Result<BlockNumber> UnmarshalText(std::string_view text);
  Status UnmarshalJSON(const json::Value& value);

  auto operator<=>(const BlockNumber&) const = default;

 private:
  int64_t value_;
};

inline constexpr BlockNumber SafeBlockNumber = -4;
inline constexpr BlockNumber FinalizedBlockNumber = -3;
inline constexpr BlockNumber LatestBlockNumber = -2;
inline constexpr BlockNumber PendingBlockNumber = -1;
inline constexpr BlockNumber EarliestBlockNumber = 0;

/// Selects a block by at most one of number and hash.
struct BlockNumberOrHash {
  std::optional<chain::BlockNumber> BlockNumber;
  std::optional<Hash> BlockHash;
  bool RequireCanonical = false;

  std::string String() const;

  /// Reads the object that is written, or a string with a tag, a hash or a hex number.
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const BlockNumberOrHash&) const = default;
};

CV_RECORD(BlockNumberOrHash, CV_CAMEL_FIELD(BlockNumber).OmitEmpty(),
          CV_CAMEL_FIELD(BlockHash).OmitEmpty(), CV_CAMEL_FIELD(RequireCanonical).OmitEmpty());

}  // namespace cv::chain
