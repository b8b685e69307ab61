#include "chain/rollup_cost.h"

#include <array>
#include <utility>

namespace cv::chain {
namespace {

constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxDistance = 8191;

/// No match begins in this many bytes at the end of the input, or reaches into the last few.
constexpr uint32_t kUnsearchedTail = 13;
constexpr uint32_t kUnmatchedTail = 4;

uint32_t LiteralCost(uint32_t length) { return length + (length + 31) / 32; }

uint32_t MatchCost(uint32_t length) {
  return 3 * ((length - 1) / 262) + ((length - 1) % 262 >= 6 ? 3 : 2);
}

/// Remembers where each three bytes of the input were last seen.
class MatchFinder {
 public:
  explicit MatchFinder(ByteView data) : data_(data) {}

  /// Notes `position`, and gives the last one with the same hash, or zero.
  uint32_t Insert(uint32_t position) {
    return std::exchange(table_[(Triple(position) * 2654435769U) >> 19], position);
  }

  bool Matches(uint32_t earlier, uint32_t position) const {
    return position - earlier <= kMaxDistance && Triple(earlier) == Triple(position);
  }

  /// The length of a match beyond its first three bytes. The first byte that differs counts too,
  /// and the fees of existing blocks depend on that.
  uint32_t Length(uint32_t earlier, uint32_t position) const {
    uint32_t length = 0;
    for (bool same = true; same && position + kMinMatch + length < data_.size() - kUnmatchedTail;
         ++length) {
      same = data_[earlier + kMinMatch + length] == data_[position + kMinMatch + length];
    }
    return length;
  }

 private:
  uint32_t Triple(uint32_t position) const {
    return data_[position] | data_[position + 1] << 8 | data_[position + 2] << 16;
  }

  ByteView data_;
  std::array<uint32_t, 8192> table_{};
};

}  // namespace

RollupCostData NewRollupCostData(ByteView data) {
  const auto zeroes = static_cast<uint64_t>(std::ranges::count(data, 0));
  return {.Zeroes = zeroes, .Ones = data.size() - zeroes, .FastLzSize = FlzCompressLen(data)};
}

uint32_t FlzCompressLen(ByteView data) {
  const auto size = static_cast<uint32_t>(data.size());
  const uint32_t limit = size - std::min(size, kUnsearchedTail);

  MatchFinder finder(data);
  uint32_t cost = 0;
  uint32_t literals_begin = 0;
  for (uint32_t position = 2; position + 1 < limit;) {
    const uint32_t earlier = finder.Insert(position);
    if (!finder.Matches(earlier, position)) {
      ++position;
      continue;
    }

    const uint32_t length = finder.Length(earlier, position);
    cost += LiteralCost(position - literals_begin) + MatchCost(length);
    finder.Insert(position + length);
    finder.Insert(position + length + 1);
    position += length + 2;
    literals_begin = position;
  }
  return cost + LiteralCost(size - literals_begin);
}

}  // namespace cv::chain
