#pragma once

#include <span>
#include <vector>

#include "base/address.h"
#include "base/hash.h"
#include "storage/key_value.h"

namespace cv::state {

/// The slot keys that have been written into a verkle tree, by account. One tree holds the
/// storage of all accounts under keys derived from each slot, so only this record tells which
/// slots to clear when an account goes. It is kept in the store that holds the tree's nodes, so
/// that every state over that store, in this process or a later one, knows the same slots.
///
/// A key is recorded before any node that holds its slot can be committed, and it stays known
/// after its slot is cleared, since states at other roots may still hold it: the record may name
/// more slots than a tree holds, never fewer. Any thread may use it.
class VerkleSlots {
 public:
  /// `store` must outlive the record.
  explicit VerkleSlots(storage::KeyValueStore& store) : store_(store) {}

  /// A failed write ends the process, as one of the tree's own records does.
  void Add(const Address& address, std::span<const Hash> keys);

  /// Every key ever added for the account, in no particular order.
  std::vector<Hash> Keys(const Address& address) const;

 private:
  storage::KeyValueStore& store_;
};

}  // namespace cv::state
