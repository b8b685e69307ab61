#pragma once

#include <iosfwd>
#include <map>

#include "state/snapshot/layer.h"

namespace cv::snapshot {

/// Walks the state of a layer in ascending order of hash, by merging the iterators of all layers
/// under it: the newest value of a key counts, and what does not exist is left out. It starts
/// before the first entry. For one thread at a time.
class FastIterator {
 public:
  /// False at the end, and for good once a layer has turned stale or the store has failed.
  bool Next();

  /// The failure that ended the iteration, if one did.
  const Status& Error() const { return status_; }

  /// Requires a current entry.
  const cv::Hash& Hash() const { return positions_.begin()->first; }

  /// Ends the iteration early, as destruction does.
  void Release() { positions_.clear(); }

  /// Writes a line with the depth of each layer that has entries left, and its first byte of hash.
  void Debug(std::ostream& out) const;

 protected:
  FastIterator(std::shared_ptr<const Layer> top, const std::optional<cv::Hash>& owner,
               const cv::Hash& seek);

  ByteView Value() const { return positions_.begin()->second.Iterator->Value(); }

 private:
  struct Weighted {
    std::unique_ptr<LayerIterator> Iterator;
    size_t Depth = 0;
  };

  Status Open(std::shared_ptr<const Layer> layer, const std::optional<cv::Hash>& owner,
              const cv::Hash& seek);

  /// Moves an iterator on to a hash of its own. Where two meet, the older one goes further.
  Status Advance(Weighted moving);

  std::map<cv::Hash, Weighted> positions_;
  bool started_ = false;  ///< Whether `Next` has been called.
  Status status_;
};

class AccountIterator final : public FastIterator {
 public:
  AccountIterator(std::shared_ptr<const Layer> top, const cv::Hash& seek)
      : FastIterator(std::move(top), std::nullopt, seek) {}

  /// Valid until the iterator moves.
  ByteView Account() const { return Value(); }
};

class StorageIterator final : public FastIterator {
 public:
  StorageIterator(std::shared_ptr<const Layer> top, const cv::Hash& account, const cv::Hash& seek)
      : FastIterator(std::move(top), account, seek) {}

  /// Valid until the iterator moves.
  ByteView Slot() const { return Value(); }
};

}  // namespace cv::snapshot
