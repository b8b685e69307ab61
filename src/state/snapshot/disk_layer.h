#pragma once

#include <future>
#include <thread>

#include "base/mutex.h"
#include "state/snapshot/backend.h"
#include "state/snapshot/layer.h"
#include "state/snapshot/progress.h"

namespace cv::snapshot {

/// The base of a tree: the flat state in the store, behind a cache.
class DiskLayer final : public Layer, public std::enable_shared_from_this<DiskLayer> {
 public:
  DiskLayer(std::shared_ptr<snapshot::Backend> backend, const Hash& root, snapshot::Marker marker)
      : Layer(root), backend_(std::move(backend)), marker_(std::move(marker)) {}

  Result<Bytes> Read(const Key& key) const override;
  std::shared_ptr<const Layer> Parent() const override { return nullptr; }
  bool Stale() const override { return stale_; }
  Result<Iteration> Iterate(const std::optional<Hash>& owner, const Hash& seek) const override;
  Status Journal(rlp::EncoderBuffer& out) override;

  const std::shared_ptr<snapshot::Backend>& Backend() const { return backend_; }

  /// Waits for the reads that are under way, after which the store may change.
  void MarkStale();

  snapshot::Marker Marker() const;
  void SetMarker(snapshot::Marker marker);

  /// Starts the task that generates what lies beyond the marker. Call it once at most, before the
  /// layer is shared.
  void StartGeneration(const GeneratorStats& stats);

  /// Whether that task was started, even if it has ended since.
  bool HasGenerator() const { return outcome_.valid(); }

  /// Waits for the task to end, and tells why if it did not complete.
  Status AwaitGeneration() const;

  /// Ends the task once it has saved its progress. Gives the statistics to resume with, unless
  /// generation is complete. May be repeated, but by one thread at a time.
  std::optional<GeneratorStats> StopGeneration();

 private:
  const std::shared_ptr<snapshot::Backend> backend_;

  mutable SharedMutex mutex_;  ///< Held to change these two, and throughout a read.
  std::atomic<bool> stale_ = false;
  snapshot::Marker marker_ ABSL_GUARDED_BY(mutex_);

  std::optional<GeneratorStats> stats_;  ///< The task's own while it runs.
  std::shared_future<Status> outcome_;
  std::jthread generator_;
};

}  // namespace cv::snapshot
