/*
 * Rolls the state back to a snapshot by passing journal entries to Undo, which has one overload
 * for each kind. Entries carry the value from before the change, or merely the key of what was
 * added, so undoing is a plain restore or removal.
 */
#include "state/state_db.h"

namespace cv::state {

/// Undoes each kind of change. That goes newest first, so an account that one names is live.
struct StateDB::Undo {
  StateDB& State;

  StateObject& Object(const auto& entry) const { return *State.Find(entry.Account); }

  void operator()(const change::CreateObject& entry) const {
    if (entry.Replaced) {
      // Works as a stack beside the journal: the newest replacement is the last in replaced_.
      Object(entry) = std::move(State.replaced_.back());
      State.replaced_.pop_back();
    } else {
      State.Remove(entry.Account);
    }
  }

  void operator()(const change::SetCode& entry) const {
    StateObject& object = Object(entry);
    object.Data.CodeHash = entry.PreviousHash;
    object.Code = entry.Previous;
    // Code set by an earlier change that still stands must remain marked for writing, so the old
    // flag is restored rather than cleared.
    object.DirtyCode = entry.WasDirty;
  }

  void operator()(const change::Slot& entry) const {
    // The key may stay in DirtySlots. That does no harm, as Finalise then copies an unchanged
    // Current to Committed.
    Object(entry).Slots[entry.Key].Current = entry.Previous;
  }

  void operator()(const change::TransientSlot& entry) const {
    State.transient_.Set(entry.Account, entry.Key, entry.Previous);
  }

  void operator()(const change::WarmSlot& entry) const {
    State.warm_.DeleteSlot(entry.Account, entry.Key);
  }

  void operator()(const change::WarmAddress& entry) const {
    State.warm_.DeleteAddress(entry.Account);
  }
  // Journalled only if SetStorage itself added the entry, so this can't drop an earlier
  // destruction.
  void operator()(const change::DropStorage& entry) const { State.destroyed_.erase(entry.Account); }
  void operator()(const change::CreateContract& entry) const { Object(entry).NewContract = false; }
  void operator()(const change::SelfDestruct& entry) const { Object(entry).SelfDestructed = false; }
  void operator()(const change::Balance& entry) const {
    Object(entry).Data.Balance = entry.Previous;
  }
  void operator()(const change::Nonce& entry) const { Object(entry).Data.Nonce = entry.Previous; }
  void operator()(const change::Refund& entry) const { State.refund_ = entry.Previous; }
  void operator()(const change::AddLog&) const { State.logs_.pop_back(); }
  void operator()(const change::Touch&) const {}
};

Status StateDB::RevertToSnapshot(evm::Revision revision) {
  return journal_.RevertToSnapshot(revision, Undo{*this});
}

}  // namespace cv::state
