#pragma once

#include "base/failures.h"
#include "base/log/logger.h"
#include "base/metrics/gauges.h"
#include "base/metrics/meter.h"
#include "base/mutex.h"
#include "storage/freezer/data_files.h"
#include "storage/freezer/index_file.h"
#include "storage/freezer/metadata_file.h"

namespace cv::storage {

/// Shared by the tables of one store.
struct FreezerMetrics {
  std::shared_ptr<metrics::Meter> Read = std::make_shared<metrics::Meter>();
  std::shared_ptr<metrics::Meter> Write = std::make_shared<metrics::Meter>();
  std::shared_ptr<metrics::Gauge> Size = std::make_shared<metrics::Gauge>();
};

struct TableOptions {
  Path Directory;
  std::string Name;
  uint32_t MaxFileSize = 0;  ///< An item that would end beyond this begins a new data file.
  bool NoCompression = false;
  bool ReadOnly = false;
  FreezerMetrics Metrics;
};

/// A sequence of numbered items in plain files (see docs/formats.md), which grows at its head and
/// can be cut at either end. Any thread may read and sync; only one at a time may change it.
class FreezerTable {
 public:
  class Batch;

  /// Opens or creates the files, and cuts off whatever a crash left incomplete.
  static Result<std::unique_ptr<FreezerTable>> Open(TableOptions options);

  /// The number of the next item to append.
  uint64_t Items() const;

  /// The number of the first item that can be read.
  uint64_t Tail() const;

  /// Up to `count` items. After the first, it stops short of a non-zero `max_bytes`, both in
  /// stored and in decompressed bytes.
  Result<std::vector<Bytes>> RetrieveItems(uint64_t start, uint64_t count,
                                           uint64_t max_bytes) const;

  /// The bytes of the readable items and the index. Data files below the head count as full.
  Result<uint64_t> Size() const;

  /// Drops the items from number `items` on.
  Status TruncateHead(uint64_t items);

  /// Hides the items below number `tail`, and deletes the data files that hold no others.
  Status TruncateTail(uint64_t tail);

  /// Drops every item, and goes on from number `items`, which may lie below the tail.
  Status Restart(uint64_t items);

  Status Sync();
  Status Close();

 private:
  FreezerTable(TableOptions options, IndexFile index, MetadataFile metadata);

  // The steps of opening. Those that give a flag tell whether they cut anything.
  Status Repair() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Result<bool> DropBlankEntries() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Result<bool> ReconcileHead() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Result<bool> OpenEarlierFiles() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Status LoadTail() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Error Corrupted(uint16_t file_num) const;

  // The steps of appending. Data goes behind the head or into the file after it, and counts for
  // nothing until it is published with the `entries` of its items, the last of which is `end`.
  // Appends come from one writer at a time, and only appends move the head or add data files;
  // so the writer reads those without the lock, and takes it to change them. The analysis can't
  // tell the writer from a reader.
  Status WriteData(IndexEntry start, ByteView data) ABSL_NO_THREAD_SAFETY_ANALYSIS;
  Status Publish(IndexEntry end, ByteView entries) ABSL_NO_THREAD_SAFETY_ANALYSIS;
  IndexEntry WriterHead() const ABSL_NO_THREAD_SAFETY_ANALYSIS { return head_; }
  void DropUnpublished();

  Result<Bytes> ReadStored(std::span<const IndexEntry> boundaries) const
      ABSL_SHARED_LOCKS_REQUIRED(mutex_);
  Result<uint64_t> SizeLocked() const ABSL_SHARED_LOCKS_REQUIRED(mutex_);
  Status Shrink(const std::function<Status()>& cut) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Status CutHead(uint64_t items) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Status CutTail(uint64_t tail) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  Failures SyncFiles() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const TableOptions options_;
  const log::Logger logger_;

  mutable SharedMutex mutex_;
  IndexFile index_ ABSL_GUARDED_BY(mutex_);
  MetadataFile metadata_ ABSL_GUARDED_BY(mutex_);
  DataFiles data_ ABSL_GUARDED_BY(mutex_);
  IndexEntry head_ ABSL_GUARDED_BY(mutex_);      ///< Where the last item ends.
  uint64_t hidden_ ABSL_GUARDED_BY(mutex_) = 0;  ///< From `index_.First()` to `index_.End()`.
};

/// Buffers appends to a table. It commits by itself whenever a data file is full. A failure to
/// write resets it, and leaves the table as it was after the last commit.
class FreezerTable::Batch {
 public:
  explicit Batch(FreezerTable& table) : table_(table) { Reset(); }

  /// Drops what is not committed, and goes on from the table's head.
  void Reset();

  /// The number that the next item must carry.
  uint64_t Next() const { return next_; }

  /// The stored bytes of the items since the last `Reset`.
  uint64_t TotalBytes() const { return total_bytes_; }

  Status AppendRaw(uint64_t number, ByteView blob);

  /// Returns once the items have reached the disk.
  Status Commit();

 private:
  Status WriteBuffer();
  Status ResetOnFailure(Status status);

  FreezerTable& table_;
  Bytes compressed_;
  Bytes data_;
  Bytes entries_;
  IndexEntry end_;  ///< Where the last item ends, buffered or not.
  uint64_t next_ = 0;
  uint64_t total_bytes_ = 0;
  bool wrote_ahead_ = false;  ///< The table's files may hold data that is not committed.
};

}  // namespace cv::storage
