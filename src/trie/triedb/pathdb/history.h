#pragma once

#include "trie/state_set.h"

// The record of one transition, from which it can be undone; see docs/formats.md.
namespace cv::pathdb {

struct HistoryMeta {
  Hash Parent;  ///< The state root before the transition.
  Hash Root;    ///< The state root after it.
  uint64_t Block = 0;

  Bytes Encode() const;
  static Result<HistoryMeta> Decode(ByteView encoded);

  bool operator==(const HistoryMeta&) const = default;
};

struct History {
  HistoryMeta Meta;
  trie::StateSet States;
};

/// The stored form of a history's overwritten values.
struct EncodedStates {
  Bytes AccountIndex;
  Bytes StorageIndex;
  Bytes AccountData;
  Bytes StorageData;
};

/// Leaves out the slots of an address that is not among the accounts. Fails for a value or a total
/// that the format cannot hold.
Result<EncodedStates> EncodeStates(const trie::StateSet& states);

/// Accepts only a set with accounts whose entries are in order and leave no gaps.
Result<trie::StateSet> DecodeStates(const EncodedStates& encoded);

}  // namespace cv::pathdb
