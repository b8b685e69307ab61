#pragma once

#include <variant>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "base/address.h"
#include "base/hash.h"
#include "evm/world/state_db.h"

namespace cv::state {

/// What the journal records: each change with all that is needed to undo it.
namespace change {

/// A change that makes its account dirty.
struct OfAccount {
  Address Account;
};

struct CreateObject : OfAccount {
  bool Replaced = false;  ///< Another object was live at the address.
};
struct DropStorage : OfAccount {};
struct SelfDestruct : OfAccount {};
struct Touch : OfAccount {};
struct Balance : OfAccount {
  U256 Previous;
};
struct Nonce : OfAccount {
  uint64_t Previous = 0;
};
struct SetCode : OfAccount {
  Hash PreviousHash;
  evm::Code Previous;  ///< Empty if it was never loaded.
  bool WasDirty = false;
};
struct Slot : OfAccount {
  Hash Key;
  Hash Previous;
};

struct CreateContract {
  Address Account;
};
struct TransientSlot {
  Address Account;
  Hash Key;
  Hash Previous;
};
struct WarmAddress {
  Address Account;
};
struct WarmSlot {
  Address Account;
  Hash Key;
};
struct Refund {
  uint64_t Previous = 0;
};
struct AddLog {};

using Any =
    std::variant<CreateObject, DropStorage, SelfDestruct, Touch, Balance, Nonce, SetCode, Slot,
                 CreateContract, TransientSlot, WarmAddress, WarmSlot, Refund, AddLog>;

}  // namespace change

/// The undo log of one transaction.
class Journal {
 public:
  Journal() { Reset(); }

  template <class Change>
  void Append(Change change) {
    entries_.emplace_back(std::move(change));
  }

  /// Makes an account dirty without changing it.
  void Touch(const Address& address);

  evm::Revision Snapshot() {
    marks_.push_back({.ID = next_id_, .Length = entries_.size()});
    return {.ID = next_id_++, .Epoch = epoch_};
  }

  /// Hands `undo` every change since `revision`, newest first. That revision and all newer ones
  /// become invalid. An invalid one is refused, and nothing happens.
  Status RevertToSnapshot(evm::Revision revision, const auto& undo) {
    for (const size_t length = CV_TRY(Rewind(revision)); entries_.size() > length;) {
      std::visit(undo, entries_.back());
      entries_.pop_back();
    }
    return {};
  }

  /// Makes every revision invalid, but keeps the changes.
  void DropRevisions() { marks_.clear(); }

  /// The accounts that the recorded changes affect. Working these out once, at the end, saves a
  /// map update for each change.
  absl::flat_hash_set<Address> Dirties() const;

  void Reset();

 private:
  struct Mark {
    int64_t ID = 0;
    size_t Length = 0;
  };

  /// Drops the marks from `revision` on, and gives the number of entries that it was taken at.
  Result<size_t> Rewind(evm::Revision revision);

  std::vector<change::Any> entries_;
  std::vector<Mark> marks_;
  int64_t next_id_ = 0;
  uint64_t epoch_ = 0;
  bool ripemd_touched_ = false;
};

}  // namespace cv::state
