/*
 * Opens a directory of tables as one store: it takes a lock on the directory, opens the tables,
 * and then cuts them to a common range or, if read-only, demands that they agree. From then on
 * calls go to the table set. Writes, cuts and closing hold `write_mutex_` exclusively, while
 * `ReadAncients` and `AncientSize` share it. The remaining reads and `Sync` don't take it and rely
 * on the tables' own locks.
 */
#include "storage/freezer/freezer.h"

#include <sys/file.h>

#include "base/failures.h"
#include "base/metrics/registry.h"
#include "storage/freezer/open_file.h"

namespace cv::storage {
namespace {

using Tables = TableSet<FreezerTable>::Tables;

// A directory that doesn't exist yet passes, because `not_found` counts as a known status;
// `LockDirectory` creates it afterwards.
Status RefuseSymlink(const Path& directory) {
  std::error_code error;
  const std::filesystem::file_status status = symlink_status(directory, error);
  if (!status_known(status)) {
    return SystemError("lstat " + directory.native(), error.value());
  }
  if (is_symlink(status)) {
    log::Warn("Symbolic link ancient database is not supported", "path", directory);
    return ErrSymlinkDatadir;
  }
  return {};
}

/// The lock lasts until the file is closed, and also holds against other stores of this process.
Result<File> LockDirectory(const Path& directory, bool shared) {
  CV_TRY(MakeDirectories(directory));
  File file = CV_TRY(File::Open(directory / "FLOCK", O_RDONLY | O_CREAT, kFreezerFileMode));
  // With `LOCK_NB` a conflicting lock fails at once with `EWOULDBLOCK` instead of waiting for the
  // other store to close.
  if (flock(file.Descriptor(), (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) < 0) {
    // Saved first, as building the message could overwrite `errno`.
    const int code = errno;
    return code == EWOULDBLOCK ? Error("locking failed")
                               : SystemError("flock " + file.Name().native(), code);
  }
  return file;
}

Result<Tables> OpenTables(const FreezerOptions& options) {
  // All tables get the same metrics, which therefore describe the store and not a single table.
  const FreezerMetrics shared_metrics{
      .Read = metrics::GetOrRegisterMeter(options.Namespace + "ancient/read"),
      .Write = metrics::GetOrRegisterMeter(options.Namespace + "ancient/write"),
      .Size = metrics::NewRegistered<metrics::Gauge>(options.Namespace + "ancient/size")};

  Tables tables;
  for (const TableConfig& config : options.Tables) {
    const std::string name(config.Name);
    tables[name] = CV_TRY(FreezerTable::Open({.Directory = options.Directory,
                                              .Name = name,
                                              .MaxFileSize = options.MaxTableSize,
                                              .NoCompression = config.NoCompression,
                                              .ReadOnly = options.ReadOnly,
                                              .Metrics = shared_metrics}));
  }
  return tables;
}

Status Validate(const Tables& tables) {
  for (const auto& [name, table] : tables) {
    // Comparing each table with the first is enough to show that all agree. It is looked up inside
    // the loop because an empty map has no first element.
    const auto& [first_name, first] = *tables.begin();
    if (table->Items() != first->Items()) {
      return Errorf("freezer tables {} and {} have differing head: {} != {}", name, first_name,
                    table->Items(), first->Items());
    }
    if (table->Tail() != first->Tail()) {
      return Errorf("freezer tables {} and {} have differing tail: {} != {}", name, first_name,
                    table->Tail(), first->Tail());
    }
  }
  return {};
}

// The common range runs from the highest tail to the lowest head. If one table has tail 0 and head
// 100, and another has tail 20 and head 80, both end up with items 20 to 79.
Status Repair(const Tables& tables) {
  uint64_t head = UINT64_MAX;
  uint64_t tail = 0;
  for (const auto& [name, table] : tables) {
    head = std::min(head, table->Items());
    tail = std::max(tail, table->Tail());
  }

  for (const auto& [name, table] : tables) {
    // A table whose tail lies above the common head holds no item of the common range, so it
    // starts over at that head instead of being cut. With tails 0 and 60 and heads 50 and 100, the
    // head is 50 and the second table restarts there.
    CV_TRY(head < table->Tail() ? table->Restart(head) : table->TruncateHead(head));
    // If the highest tail exceeds the lowest head, the range is empty, and the cap keeps the tail
    // from passing the tables' new end: in the example above, 60 becomes 50.
    CV_TRY(table->TruncateTail(std::min(tail, head)));
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<Freezer>> Freezer::Open(const FreezerOptions& options) {
  CV_TRY(RefuseSymlink(options.Directory));
  // Taken before the tables are opened, since `Repair` may cut files that another store would
  // still be using.
  File lock = CV_TRY(LockDirectory(options.Directory, /*shared=*/options.ReadOnly));
  Tables tables = CV_TRY(OpenTables(options));
  CV_TRY(options.ReadOnly ? Validate(tables) : Repair(tables));

  log::Info("Opened ancient database", "database", options.Directory, "readonly", options.ReadOnly);
  // The constructor is private, so `std::make_unique` can't reach it.
  return std::unique_ptr<Freezer>(
      new Freezer(options.ReadOnly, std::move(lock), std::move(tables)));
}

Result<bool> Freezer::HasAncient(std::string_view kind, uint64_t number) const {
  return tables_.HasAncient(kind, number);
}

Result<Bytes> Freezer::Ancient(std::string_view kind, uint64_t number) const {
  return tables_.Ancient(kind, number);
}

Result<std::vector<Bytes>> Freezer::AncientRange(std::string_view kind, uint64_t start,
                                                 uint64_t count, uint64_t max_bytes) const {
  return tables_.AncientRange(kind, start, count, max_bytes);
}

Result<uint64_t> Freezer::AncientSize(std::string_view kind) const {
  const ReaderLock lock(write_mutex_);
  return tables_.AncientSize(kind);
}

Status Freezer::ReadAncients(const Reads& reads) const {
  // Held for the whole callback, so that no write, cut or close comes between its reads. The
  // callback gets the table set, whose reads don't take this lock again. It must not modify this
  // store, which would wait for the lock that it holds itself.
  const ReaderLock lock(write_mutex_);
  return reads(tables_);
}

// The lock file doubles as the closed flag, because `Close` closes it.
Status Freezer::CheckWritable() const {
  if (read_only_) {
    return ErrReadOnly;
  }
  return directory_lock_.IsOpen() ? Status() : ErrClosed;
}

Result<uint64_t> Freezer::ModifyAncients(const Writes& writes) {
  const WriterLock lock(write_mutex_);
  // Checked under the lock, so that the store can't be closed between the check and the write.
  CV_TRY(CheckWritable());
  return tables_.Modify(writes);
}

Result<uint64_t> Freezer::TruncateHead(uint64_t items) {
  const WriterLock lock(write_mutex_);
  CV_TRY(CheckWritable());
  return tables_.TruncateHead(items);
}

Result<uint64_t> Freezer::TruncateTail(uint64_t tail) {
  const WriterLock lock(write_mutex_);
  CV_TRY(CheckWritable());
  return tables_.TruncateTail(tail);
}

// Goes on after a failure, so that one bad table doesn't keep the others from being synced.
Status Freezer::Sync() {
  Failures failures;
  for (const auto& [name, table] : tables_.All()) {
    failures.Note(table->Sync());
  }
  return failures.All(JoinForm::kBracketed);
}

Status Freezer::Close() {
  const WriterLock lock(write_mutex_);
  Failures failures;
  for (const auto& [name, table] : tables_.All()) {
    failures.Note(table->Close());
  }
  // Comes last because it opens the directory to other stores, which must not find these tables
  // still in use.
  failures.Note(directory_lock_.Close());
  return failures.All(JoinForm::kBracketed);
}

}  // namespace cv::storage
