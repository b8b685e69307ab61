#pragma once

#include "base/mutex.h"
#include "storage/freezer/table.h"
#include "storage/freezer/table_set.h"

namespace cv::storage {

struct FreezerOptions {
  Path Directory;
  std::string Namespace;  ///< Put in front of the names of the metrics.
  bool ReadOnly = false;
  uint32_t MaxTableSize = 0;  ///< Of one data file.
  std::vector<TableConfig> Tables;
};

/// The ancient store in files. A directory is open to one writable store, or to any number of
/// read-only ones. Any thread may use it, and reads of items don't wait for a write.
class Freezer final : public AncientStore {
 public:
  /// Cuts all tables to the range that they have in common; a read-only store refuses tables that
  /// disagree.
  static Result<std::unique_ptr<Freezer>> Open(const FreezerOptions& options);

  Result<bool> HasAncient(std::string_view kind, uint64_t number) const override;
  Result<Bytes> Ancient(std::string_view kind, uint64_t number) const override;
  Result<std::vector<Bytes>> AncientRange(std::string_view kind, uint64_t start, uint64_t count,
                                          uint64_t max_bytes) const override;
  Result<uint64_t> Ancients() const override { return tables_.Ancients(); }
  Result<uint64_t> Tail() const override { return tables_.Tail(); }
  Result<uint64_t> AncientSize(std::string_view kind) const override;
  Status ReadAncients(const Reads& reads) const override;

  Result<uint64_t> ModifyAncients(const Writes& writes) override;
  Result<uint64_t> TruncateHead(uint64_t items) override;
  Result<uint64_t> TruncateTail(uint64_t tail) override;
  Status Sync() override;
  Status Close() override;

  /// Fails if the store is read-only or closed. Not to be called while another thread closes it.
  Status CheckWritable() const ABSL_NO_THREAD_SAFETY_ANALYSIS;  // Its callers keep `Close` away.

 private:
  Freezer(bool read_only, File directory_lock, TableSet<FreezerTable>::Tables tables)
      : read_only_(read_only),
        directory_lock_(std::move(directory_lock)),
        tables_(std::move(tables)) {}

  const bool read_only_;

  mutable SharedMutex write_mutex_;
  File directory_lock_ ABSL_GUARDED_BY(write_mutex_);  ///< Open for as long as the store is.
  TableSet<FreezerTable> tables_;                      ///< Each table has a lock of its own.
};

}  // namespace cv::storage
