/*
 * Passes an account's slot keys to and from the store's records, and skips the write when there
 * are none to add.
 */
#include "state/verkle_slots.h"

#include "storage/state_records.h"

namespace cv::state {

void VerkleSlots::Add(const Address& address, std::span<const Hash> keys) {
  if (!keys.empty()) {
    storage::WriteVerkleSlotKeys(store_, address, keys);
  }
}

std::vector<Hash> VerkleSlots::Keys(const Address& address) const {
  return storage::ReadVerkleSlotKeys(store_, address);
}

}  // namespace cv::state
