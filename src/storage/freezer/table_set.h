/*
 * Keeps a group of named tables at one common head and tail. `Modify` runs the caller's writes
 * through one batch for each table, checks that the batches end at the same number and commits
 * them; if a step fails, `RollBack` cuts the tables back to the old head. Reads of items go
 * straight to the named table, while `Ancients` and `Tail` answer from atomics that move after the
 * tables have.
 */
#pragma once

#include <atomic>
#include <map>

#include "base/log/logger.h"
#include "storage/ancient.h"
#include "storage/freezer/errors.h"
#include "storage/freezer/table_config.h"

namespace cv::storage {

/// Named tables that advance in step: the core of the file and the memory freezer. It takes no
/// lock; its owner admits one writer at a time.
template <class Table>
class TableSet final : public AncientReaderOp, private AncientWriteOp {
 public:
  using Tables = std::map<std::string, std::unique_ptr<Table>, std::less<>>;

  /// All the tables must have the same head and the same tail.
  explicit TableSet(Tables tables) : tables_(std::move(tables)) {
    for (const auto& [name, table] : tables_) {
      // The key is a view of the name held by `tables_`, and the batch refers to the table itself.
      // That is why `DropTables` clears the batches before the tables.
      batches_.try_emplace(name, *table);
      items_ = table->Items();
      tail_ = table->Tail();
    }
  }

  const Tables& All() const { return tables_; }

  /// Forgets the tables, and keeps their last head and tail.
  void DropTables() {
    batches_.clear();
    tables_.clear();
  }

  Result<bool> HasAncient(std::string_view kind, uint64_t number) const override {
    const Result<const Table*> table = Find(kind);
    return table && (*table)->Tail() <= number && number < (*table)->Items();
  }

  Result<Bytes> Ancient(std::string_view kind, uint64_t number) const override {
    return std::move(CV_TRY(AncientRange(kind, number, 1, 0)).front());
  }

  Result<std::vector<Bytes>> AncientRange(std::string_view kind, uint64_t start, uint64_t count,
                                          uint64_t max_bytes) const override {
    return CV_TRY(Find(kind))->RetrieveItems(start, count, max_bytes);
  }

  Result<uint64_t> Ancients() const override { return items_.load(); }
  Result<uint64_t> Tail() const override { return tail_.load(); }

  Result<uint64_t> AncientSize(std::string_view kind) const override {
    return CV_TRY(Find(kind))->Size();
  }

  // As those of `AncientWriter`.

  Result<uint64_t> Modify(const AncientWriter::Writes& writes) {
    Result<uint64_t> written = Write(writes);
    // `Write` sets `items_` after its last commit, so on failure it still holds the old head,
    // which `RollBack` needs.
    if (!written) {
      RollBack();
    }
    return written;
  }

  Result<uint64_t> TruncateHead(uint64_t items) {
    if (items >= items_) {
      return items_.load();
    }
    for (const auto& [name, table] : tables_) {
      CV_TRY(table->TruncateHead(items));
    }
    // Gives back the head from before the cut. With a head of 10 and `items` at 7, items 7, 8 and
    // 9 are dropped and 10 is returned.
    return items_.exchange(items);
  }

  Result<uint64_t> TruncateTail(uint64_t tail) {
    if (tail <= tail_) {
      return tail_.load();
    }
    for (const auto& [name, table] : tables_) {
      CV_TRY(table->TruncateTail(tail));
    }
    return tail_.exchange(tail);
  }

 private:
  Result<const Table*> Find(std::string_view kind) const {
    const auto found = tables_.find(kind);
    if (found == tables_.end()) {
      return ErrUnknownTable;
    }
    return found->second.get();
  }

  Status AppendRaw(std::string_view kind, uint64_t number, ByteView blob) override {
    const auto found = batches_.find(kind);
    return found == batches_.end() ? ErrUnknownTable : found->second.AppendRaw(number, blob);
  }

  Result<uint64_t> Write(const AncientWriter::Writes& writes) {
    // A truncation or a roll-back may have moved the tables since the last write, so the batches
    // start again from the present heads.
    ResetBatches();
    CV_TRY(writes(*this));

    const uint64_t items = batches_.empty() ? items_.load() : batches_.begin()->second.Next();
    // Nothing has been committed on purpose yet, but a batch commits by itself when a data file is
    // full. A mismatch is therefore rolled back like a failed commit.
    for (const auto& [name, batch] : batches_) {
      if (batch.Next() != items) {
        return Errorf("table {} is at item {}, want {}", name, batch.Next(), items);
      }
    }

    uint64_t written = 0;
    for (auto& [name, batch] : batches_) {
      CV_TRY(batch.Commit());
      written += batch.TotalBytes();
    }
    items_ = items;
    return written;
  }

  void ResetBatches() {
    for (auto& [name, batch] : batches_) {
      batch.Reset();
    }
  }

  void RollBack() {
    ResetBatches();
    // The reset drops what is not committed, and the cuts undo what is. With `items_` at 10 and
    // one table already at 12, that table loses items 10 and 11, and a table still at 10 is
    // unchanged. A failed cut is logged and the rest go on.
    const uint64_t items = items_;
    for (const auto& [name, table] : tables_) {
      if (const Status cut = table->TruncateHead(items); !cut) {
        log::Error("Freezer table roll-back failed", "table", name, "index", items, "err", cut);
      }
    }
  }

  Tables tables_;
  std::map<std::string_view, typename Table::Batch> batches_;
  std::atomic<uint64_t> items_ = 0;
  std::atomic<uint64_t> tail_ = 0;
};

}  // namespace cv::storage
