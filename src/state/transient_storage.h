#pragma once

#include <absl/container/flat_hash_map.h>

#include "base/address.h"
#include "base/hash.h"

namespace cv::state {

/// Slots that last for one transaction (EIP-1153). Zero values are not stored.
class TransientStorage {
 public:
  Hash Get(const Address& address, const Hash& key) const;
  void Set(const Address& address, const Hash& key, const Hash& value);

  std::string PrettyPrint() const;

 private:
  absl::flat_hash_map<std::pair<Address, Hash>, Hash> values_;
};

}  // namespace cv::state
