/*
 * Keeps the warm addresses in a map and their slots in a separate vector of sets, joined by an
 * index. A set is created with an address's first slot and dropped with its last, so undoing must
 * run strictly backwards for the indexes to stay right.
 */
#include "state/access_list.h"

#include <map>

namespace cv::state {

AccessList::Flags AccessList::Contains(const Address& address, const Hash& slot) const {
  const auto found = addresses_.find(address);
  if (found == addresses_.end()) {
    return {};
  }
  const int position = found->second;
  // The sentinel is tested first, as it is no valid index.
  return {.Address = true, .Slot = position != kNoSlots && slots_[position].contains(slot)};
}

bool AccessList::AddAddress(const Address& address) {
  return addresses_.try_emplace(address, kNoSlots).second;
}

// The flags tell what was added, whereas those of `Contains` tell what is present.
AccessList::Flags AccessList::AddSlot(const Address& address, const Hash& slot) {
  const auto [entry, address_added] = addresses_.try_emplace(address, kNoSlots);
  int& position = entry->second;
  if (position == kNoSlots) {
    // The size before the append is the new set's index: 2 when two sets exist.
    position = static_cast<int>(slots_.size());
    slots_.emplace_back();
  }
  return {.Address = address_added, .Slot = slots_[position].insert(slot).second};
}

void AccessList::DeleteSlot(const Address& address, const Hash& slot) {
  const auto found = addresses_.find(address);
  if (found == addresses_.end()) {
    Panic("reverting slot change, address not present in list");
  }

  int& position = found->second;
  slots_[position].erase(slot);
  if (slots_[position].empty()) {
    // Every younger set has been undone already, so this one is the last.
    slots_.pop_back();
    position = kNoSlots;
  }
}

std::string AccessList::PrettyPrint() const {
  std::string text;
  // Sorted by address for a stable order. The slots come in hash order.
  for (const auto& [address, position] : std::map(addresses_.begin(), addresses_.end())) {
    text += fmt::format("{:#x} : (idx {})\n", address, position);
    if (position != kNoSlots) {
      for (const Hash& slot : slots_[position]) {
        text += fmt::format("    {:#x}\n", slot);
      }
    }
  }
  return text;
}

}  // namespace cv::state
