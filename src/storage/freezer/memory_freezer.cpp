/*
 * Wraps a set of in-memory tables as a store with read-only and closed states. Writes and cuts
 * check those states under the exclusive lock. Single reads come from the base class, which
 * reaches the present set through `Content`, so `Reset` only has to swap that set.
 */
#include "storage/freezer/memory_freezer.h"

#include "base/mutex.h"

namespace cv::storage {
namespace {

/// An empty table for each of the pairs, whose first part is its name.
std::unique_ptr<TableSet<MemoryTable>> EmptyTables(const auto& named) {
  TableSet<MemoryTable>::Tables tables;
  for (const auto& [name, unused] : named) {
    tables.emplace(name, std::make_unique<MemoryTable>());
  }
  return std::make_unique<TableSet<MemoryTable>>(std::move(tables));
}

}  // namespace

MemoryFreezer::MemoryFreezer(bool read_only, std::span<const TableConfig> tables)
    : read_only_(read_only), tables_(EmptyTables(tables)) {}

Status MemoryFreezer::ReadAncients(const Reads& reads) const {
  const ReaderLock lock(Mutex());
  // The callback gets the tables and not this store, so its reads don't lock again. Modifying this
  // store from within it would wait for the lock held here.
  return reads(*tables_);
}

Status MemoryFreezer::CheckWritable() const {
  if (read_only_) {
    return ErrReadOnly;
  }
  return closed_ ? ErrClosed : Status();
}

Result<uint64_t> MemoryFreezer::ModifyAncients(const Writes& writes) {
  const WriterLock lock(Mutex());
  CV_TRY(CheckWritable());
  return tables_->Modify(writes);
}

Result<uint64_t> MemoryFreezer::TruncateHead(uint64_t items) {
  const WriterLock lock(Mutex());
  CV_TRY(CheckWritable());
  return tables_->TruncateHead(items);
}

Result<uint64_t> MemoryFreezer::TruncateTail(uint64_t tail) {
  const WriterLock lock(Mutex());
  CV_TRY(CheckWritable());
  return tables_->TruncateTail(tail);
}

Status MemoryFreezer::Close() {
  const WriterLock lock(Mutex());
  closed_ = true;
  tables_->DropTables();
  return {};
}

Status MemoryFreezer::Reset() {
  const WriterLock lock(Mutex());
  // The names come from the old set, which is destroyed only once the new one is complete.
  tables_ = EmptyTables(tables_->All());
  return {};
}

}  // namespace cv::storage
