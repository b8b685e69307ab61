#pragma once

#include "storage/freezer/freezer.h"
#include "storage/freezer/replaceable_store.h"

namespace cv::storage {

/// A `Freezer` that can be wiped in place. The names of its tables must outlive it.
class ResettableFreezer final : public ReplaceableStore {
 public:
  /// Removes what an interrupted `Reset` left behind.
  static Result<std::unique_ptr<ResettableFreezer>> Open(FreezerOptions options);

  Status ReadAncients(const Reads& reads) const override;
  Result<uint64_t> ModifyAncients(const Writes& writes) override;
  Result<uint64_t> TruncateHead(uint64_t items) override;
  Result<uint64_t> TruncateTail(uint64_t tail) override;
  Status Sync() override;
  Status Close() override;

  /// A crash leaves all the items or none. A failure leaves the store closed.
  Status Reset() override;

 private:
  ResettableFreezer(FreezerOptions options, std::unique_ptr<Freezer> freezer)
      : options_(std::move(options)), freezer_(std::move(freezer)) {}

  const AncientReaderOp& Content() const override ABSL_SHARED_LOCKS_REQUIRED(Mutex()) {
    return *freezer_;
  }

  const FreezerOptions options_;
  std::unique_ptr<Freezer> freezer_ ABSL_GUARDED_BY(Mutex());
};

}  // namespace cv::storage
