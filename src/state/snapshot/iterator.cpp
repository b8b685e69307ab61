/*
 * Merges the iterators of a stack of layers into one ascending walk. A map holds one iterator for
 * each hash, so its first element is the current entry. `Next` takes that one out, and `Advance`
 * puts it back at a later hash.
 */
#include "state/snapshot/iterator.h"

#include <ostream>

namespace cv::snapshot {

FastIterator::FastIterator(std::shared_ptr<const Layer> top, const std::optional<cv::Hash>& owner,
                           const cv::Hash& seek) {
  // A constructor cannot return the failure, so it is kept, and the first `Next` releases
  // everything and gives false.
  status_ = Open(std::move(top), owner, seek);
}

Status FastIterator::Open(std::shared_ptr<const Layer> layer, const std::optional<cv::Hash>& owner,
                          const cv::Hash& seek) {
  for (size_t depth = 0; layer; layer = layer->Parent(), ++depth) {
    Layer::Iteration iteration = CV_TRY(layer->Iterate(owner, seek));
    CV_TRY(Advance({std::move(iteration.Iterator), depth}));
    // The slots of the destructing layer itself still count, so the walk stops only after adding
    // them.
    if (iteration.Destructed) {
      break;
    }
  }
  return {};
}

bool FastIterator::Next() {
  // Opening moved the iterators onto their first entries, so the first call looks before it moves.
  bool move_on = std::exchange(started_, true);
  while (status_ && !positions_.empty()) {
    if (move_on) {
      status_ = Advance(std::move(positions_.extract(positions_.begin()).mapped()));
      move_on = false;
    } else if (Value().empty()) {
      move_on = true;  // A deletion, which hides the older values of the key.
    } else {
      return true;
    }
  }
  Release();
  return false;
}

Status FastIterator::Advance(Weighted moving) {
  while (CV_TRY(moving.Iterator->Next())) {
    Weighted& resident = positions_[moving.Iterator->Hash()];
    // The smaller depth is newer and keeps the hash. If depth 1 arrives where depth 3 stands, they
    // swap and depth 3 moves on. A new place has no iterator, so there the swap leaves nothing to
    // move.
    if (!resident.Iterator || moving.Depth < resident.Depth) {
      std::swap(moving, resident);
    }
    if (!moving.Iterator) {
      break;
    }
  }
  return {};
}

void FastIterator::Debug(std::ostream& out) const {
  for (const auto& [hash, weighted] : positions_) {
    out << fmt::format("[p={} v={}] ", weighted.Depth, hash[0]);
  }
  out << '\n';
}

}  // namespace cv::snapshot
