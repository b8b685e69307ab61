#pragma once

#include <memory>

#include "state/snapshot/snapshot.h"

namespace cv::rlp {
class EncoderBuffer;
}

namespace cv::snapshot {

/// Walks what one layer holds, deletions included, in ascending order of hash.
class LayerIterator {
 public:
  virtual ~LayerIterator() = default;

  /// False at the end. Fails once the layer is stale.
  virtual Result<bool> Next() = 0;

  virtual cv::Hash Hash() const = 0;

  /// Valid until the iterator moves.
  virtual ByteView Value() const = 0;
};

/// What the disk layer and the diff layers have in common.
class Layer : public Snapshot {
 public:
  struct Iteration {
    std::unique_ptr<LayerIterator> Iterator;
    bool Destructed = false;  ///< The account's slots in the layers below no longer count.
  };

  /// Null for the disk layer.
  virtual std::shared_ptr<const Layer> Parent() const = 0;

  virtual bool Stale() const = 0;

  /// The slots of `owner`, or without one the accounts, from `seek` on.
  virtual Result<Iteration> Iterate(const std::optional<Hash>& owner, const Hash& seek) const = 0;

  /// Appends the layers from the bottom up to this one, and stops generation. For the tree, while
  /// it holds its lock.
  virtual Status Journal(rlp::EncoderBuffer& out) = 0;

 protected:
  using Snapshot::Snapshot;
};

}  // namespace cv::snapshot
