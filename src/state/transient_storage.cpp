/*
 * Keeps slots in a hash map where absence means zero: `Set` erases on a zero value, and `Get`
 * answers zero for a key it does not find.
 */
#include "state/transient_storage.h"

#include <map>

namespace cv::state {

Hash TransientStorage::Get(const Address& address, const Hash& key) const {
  const auto found = values_.find({address, key});
  return found != values_.end() ? found->second : Hash();
}

void TransientStorage::Set(const Address& address, const Hash& key, const Hash& value) {
  if (value.IsZero()) {
    values_.erase({address, key});
  } else {
    values_[{address, key}] = value;
  }
}

std::string TransientStorage::PrettyPrint() const {
  std::string text;
  std::optional<Address> shown;
  // Sorting by address and then key makes the text repeatable and keeps an account's slots
  // together, as the heading check below needs.
  for (const auto& [place, value] : std::map(values_.begin(), values_.end())) {
    const auto& [address, key] = place;
    // Remembers this address while comparing the previous one, so a heading appears only where the
    // address changes.
    if (std::exchange(shown, address) != address) {
      text += fmt::format("{:#x}:", address);
    }
    text += fmt::format("  {:X} : {:X}\n", key, value);
  }
  return text;
}

}  // namespace cv::state
