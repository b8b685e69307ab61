#pragma once

#include "storage/freezer/memory_table.h"
#include "storage/freezer/replaceable_store.h"
#include "storage/freezer/table_set.h"

namespace cv::storage {

/// The ancient store in memory. It compresses nothing. Any thread may use it.
class MemoryFreezer final : public ReplaceableStore {
 public:
  MemoryFreezer(bool read_only, std::span<const TableConfig> tables);

  Status ReadAncients(const Reads& reads) const override;
  Result<uint64_t> ModifyAncients(const Writes& writes) override;
  Result<uint64_t> TruncateHead(uint64_t items) override;
  Result<uint64_t> TruncateTail(uint64_t tail) override;
  Status Sync() override { return {}; }

  /// Drops the tables, whose names are unknown from then on.
  Status Close() override;

  /// Empties even a read-only store.
  Status Reset() override;

 private:
  const AncientReaderOp& Content() const override ABSL_SHARED_LOCKS_REQUIRED(Mutex()) {
    return *tables_;
  }
  Status CheckWritable() const ABSL_SHARED_LOCKS_REQUIRED(Mutex());

  const bool read_only_;
  bool closed_ ABSL_GUARDED_BY(Mutex()) = false;
  std::unique_ptr<TableSet<MemoryTable>> tables_ ABSL_GUARDED_BY(Mutex());
};

}  // namespace cv::storage
