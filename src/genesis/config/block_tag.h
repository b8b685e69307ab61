#pragma once

#include "base/json/writer.h"
#include "chain/block_number.h"

namespace cv::genesis {

/// A block selector that is written as one string, and so without `RequireCanonical`.
struct MarshalableRPCBlockNumberOrHash : chain::BlockNumberOrHash {
  std::optional<chain::BlockNumber> Number() const { return BlockNumber; }
  std::optional<cv::Hash> Hash() const { return BlockHash; }

  void MarshalJSON(json::Writer& writer) const {
    if (BlockHash) {
      writer.WriteHex(*BlockHash);
    } else if (BlockNumber) {
      writer.WriteString(BlockNumber->String());
    } else {
      writer.WriteNull();
    }
  }

  /// Replaces the whole selector, so that a number never stays beside a new hash.
  Status UnmarshalJSON(const json::Value& value) {
    BlockNumberOrHash selector;
    CV_TRY(selector.UnmarshalJSON(value));
    *this = {selector};
    return {};
  }

  bool operator==(const MarshalableRPCBlockNumberOrHash&) const = default;
};

}  // namespace cv::genesis
