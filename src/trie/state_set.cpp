/*
 * Sums key and value bytes without container overhead; an address found in both maps counts twice,
 * once for each map.
 */
#include "trie/state_set.h"

namespace cv::trie {

StorageSize StateSet::Size() const {
  size_t size = (Accounts.size() + Storages.size()) * AddressLength;
  for (const auto& [address, account] : Accounts) {
    size += account.size();
  }
  for (const auto& [address, slots] : Storages) {
    for (const auto& [slot, value] : slots) {
      size += HashLength + value.size();
    }
  }
  return StorageSize(size);
}

}  // namespace cv::trie
