/*
 * Looks up the entries and types of a contract's storage layout by name, and reads the decimal
 * strings in which slots and byte counts are written.
 */
#include "script/forge/storage_layout.h"

#include <algorithm>

#include "base/text.h"

namespace cv::script {

// On failure `out` keeps its former value.
Status DecimalStringForm::Parse(std::string_view text, uint64_t& out) {
  const std::optional<uint64_t> number = ParseInteger<uint64_t>(text);
  if (!number) {
    return Errorf("cannot unmarshal {} into a value of type uint64", Quote(text));
  }
  out = *number;
  return {};
}

Result<StorageLayoutEntry> StorageLayout::GetStorageLayoutEntry(std::string_view label) const {
  const auto found = std::ranges::find(Storage, label, &StorageLayoutEntry::Label);
  if (found == Storage.end()) {
    return Errorf("{} not found", label);
  }
  // The entry is copied out, so the result stays valid after the layout is gone.
  return *found;
}

Result<StorageLayoutType> StorageLayout::GetStorageLayoutType(const std::string& name) const {
  const auto found = Types.find(name);
  if (found == Types.end()) {
    return Errorf("{} not found", name);
  }
  return found->second;
}

}  // namespace cv::script
