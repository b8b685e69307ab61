#pragma once

#include <functional>

#include "state/reader.h"

namespace cv::state {

struct StateUpdate;

/// Flat copies of recent states, kept beside their tries, that a `Database` may be given: states
/// read from them first, and add their commits to them. Any thread may use them.
class FlatStates {
 public:
  virtual ~FlatStates() = default;

  /// Reads the state at `root`. Fails if that is not held; a read fails where it has no answer yet,
  /// or no longer.
  virtual Result<std::unique_ptr<state::Reader>> Reader(const Hash& root) const = 0;

  /// Gives `visit` each slot of the account whose hashed address is `owner`, in the state at
  /// `root`, in the order of their hashed keys, as the storage trie holds it. Stops at the first
  /// failure, and gives it.
  virtual Status ForEachSlot(const Hash& root, const Hash& owner,
                             const std::function<Status(const Hash&, ByteView)>& visit) const = 0;

  /// Adds what a commit changed on top of the state it started from, if that is held. A failure is
  /// logged, not given: the tries answer what these cannot.
  virtual void AddCommit(const StateUpdate& update) = 0;
};

}  // namespace cv::state
