#pragma once

#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "base/address.h"
#include "base/hash.h"
#include "evm/world/state_db.h"

namespace cv::state {

/// The addresses and slots that a transaction has made warm (EIP-2929).
class AccessList {
 public:
  using Flags = evm::AccessListFlags;

  bool ContainsAddress(const Address& address) const { return addresses_.contains(address); }
  Flags Contains(const Address& address, const Hash& slot) const;

  /// These tell what was new.
  bool AddAddress(const Address& address);
  Flags AddSlot(const Address& address, const Hash& slot);

  /// These undo additions, and must be called in their reverse order.
  void DeleteAddress(const Address& address) { addresses_.erase(address); }
  void DeleteSlot(const Address& address, const Hash& slot);

  std::string PrettyPrint() const;

  bool operator==(const AccessList&) const = default;

 private:
  static constexpr int kNoSlots = -1;

  absl::flat_hash_map<Address, int> addresses_;  ///< A position in `slots_`, or `kNoSlots`.
  std::vector<absl::flat_hash_set<Hash>> slots_;
};

}  // namespace cv::state
