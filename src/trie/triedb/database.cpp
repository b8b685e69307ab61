/*
 * Puts one front over a trie node backend and an optional cache of preimages. Reads and updates go
 * through to the backend, while the calls that make state durable first write the preimages out.
 * Operations that exist only in the hash-keyed backend find it by a cast at run time, and fail if
 * another kind is in place.
 */
#include "trie/triedb/database.h"

#include "base/log/logger.h"
#include "storage/trie_records.h"
#include "trie/triedb/hashdb/database.h"

namespace cv::triedb {

// `HashDB` is used up here and left out of the settings passed on, because the constructor below
// ends the process if it finds it set. `IsVerkle` is passed on and checked there against the new
// backend.
Database::Database(const std::shared_ptr<storage::Database>& disk, const Config& config)
    : Database(disk,
               std::make_unique<hashdb::Database>(disk, config.HashDB.value_or(hashdb::Config())),
               {.Preimages = config.Preimages, .IsVerkle = config.IsVerkle}) {}

Database::Database(std::shared_ptr<storage::Database> disk, std::unique_ptr<Backend> backend,
                   const Config& config)
    : disk_(std::move(disk)), backend_(std::move(backend)) {
  if (config.HashDB) {
    if (backend_->Scheme() == storage::PathScheme) {
      log::Crit("Both 'hash' and 'path' mode are configured");
    }
    log::Crit("Settings for a 'hash' backend are configured beside one that is built already");
  }
  if (config.IsVerkle != backend_->IsVerkle()) {
    log::Crit(config.IsVerkle
                  ? "Verkle tries are configured over a backend of Merkle-Patricia ones"
                  : "Merkle-Patricia tries are configured over a backend of verkle ones",
              "scheme", backend_->Scheme());
  }
  if (config.Preimages) {
    preimages_.emplace(*disk_);
  }
}

template <class Kind>
Result<Kind*> Database::BackendAs() const {
  // The cast yields null for any other kind of backend, which becomes an error before the caller
  // can use the pointer.
  if (auto* backend = dynamic_cast<Kind*>(backend_.get())) {
    return backend;
  }
  return NotSupported();
}

Result<std::shared_ptr<const trie::NodeReader>> Database::Reader(const Hash& state_root) const {
  return backend_->Reader(state_root);
}

DatabaseSize Database::Size() const {
  return {backend_->Size(), preimages_ ? preimages_->Size() : StorageSize()};
}

Status Database::Update(const Hash& root, const Hash& parent, uint64_t block,
                        const trie::MergedNodeSet& nodes,
                        const std::shared_ptr<const trie::StateSet>& states) {
  RelievePreimages();
  return backend_->Update(root, parent, block, nodes, states);
}

Status Database::Commit(const Hash& root, bool report) {
  // Preimages go first: if they cannot be written, the backend is not asked to commit, so no state
  // is stored by this call without them.
  CV_TRY(WritePreimages());
  return backend_->Commit(root, report);
}

Status Database::Close() {
  // The backend is closed even if the preimages could not be written. If both steps fail, the
  // error of the preimages is the one returned.
  const Status written = WritePreimages();
  const Status closed = backend_->Close();
  return written ? closed : written;
}

void Database::InsertPreimage(storage::Preimages preimages) {
  if (preimages_) {
    preimages_->Insert(std::move(preimages));
  }
}

Bytes Database::Preimage(const Hash& hash) const {
  return preimages_ ? preimages_->Preimage(hash) : Bytes();
}

Status Database::WritePreimages() {
  if (preimages_) {
    CV_TRY(preimages_->Flush(/*force=*/true), "failed to write preimages");
  }
  return {};
}

void Database::RelievePreimages() {
  // Nothing is lost by a failure here: the preimages stay in memory for the next flush.
  if (preimages_) {
    (void)preimages_->Flush(/*force=*/false);
  }
}

Status Database::Cap(StorageSize limit) {
  // The kind of backend is checked first, so that an unsupported call has no side effect on the
  // preimages.
  hashdb::Database* backend = CV_TRY(BackendAs<hashdb::Database>());
  RelievePreimages();
  return backend->Cap(limit);
}

Status Database::Reference(const Hash& root, const Hash& parent) {
  return CV_TRY(BackendAs<hashdb::Database>())->Reference(root, parent);
}

Status Database::Dereference(const Hash& root) {
  CV_TRY(BackendAs<hashdb::Database>())->Dereference(root);
  return {};
}

}  // namespace cv::triedb
