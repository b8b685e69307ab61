#pragma once

#include <optional>

#include "storage/database.h"
#include "trie/triedb/backend.h"
#include "trie/triedb/hashdb/config.h"
#include "trie/triedb/preimage_cache.h"

namespace cv::triedb {

/// The default value selects the hash-keyed backend with its defaults.
struct Config {
  bool Preimages = false;  ///< Record the keys that state tries hash.
  /// Must match the backend, which alone keeps verkle tries if any; a mismatch ends the process.
  bool IsVerkle = false;
  /// For the hash-keyed backend; setting it for a backend that the caller gives ends the process.
  std::optional<hashdb::Config> HashDB;
};

struct DatabaseSize : BackendSize {
  StorageSize Preimages;
};

/// Where tries read committed nodes and hand in new ones: a backend, and the preimages of hashed
/// keys if they are wanted. Any thread may use it.
class Database final : public trie::NodeDatabase, public trie::PreimageStore {
 public:
  /// Over the hash-keyed backend.
  explicit Database(const std::shared_ptr<storage::Database>& disk, const Config& config = {});

  /// Over `backend`, which keeps its nodes in `disk`.
  Database(std::shared_ptr<storage::Database> disk, std::unique_ptr<Backend> backend,
           const Config& config = {});

  const std::shared_ptr<storage::Database>& Disk() const { return disk_; }
  bool IsVerkle() const { return backend_->IsVerkle(); }

  // As those of `Backend`. `Commit` and `Close` write the preimages too.
  Result<std::shared_ptr<const trie::NodeReader>> Reader(const Hash& state_root) const override;
  std::string_view Scheme() const { return backend_->Scheme(); }
  bool Initialized(const Hash& genesis_root) const { return backend_->Initialized(genesis_root); }
  DatabaseSize Size() const;
  Status Update(const Hash& root, const Hash& parent, uint64_t block,
                const trie::MergedNodeSet& nodes,
                const std::shared_ptr<const trie::StateSet>& states = nullptr);
  Status Commit(const Hash& root, bool report);
  Status Close();

  // These do nothing unless `Config::Preimages` is set.
  void InsertPreimage(storage::Preimages preimages) override;
  Bytes Preimage(const Hash& hash) const override;
  Status WritePreimages();

  // As those of `hashdb::Database`; "not supported" with any other backend.
  Status Cap(StorageSize limit);
  Status Reference(const Hash& root, const Hash& parent);
  Status Dereference(const Hash& root);

  // As those of `Backend`, for a backend that keeps layers and histories; "not supported" with
  // any other one, and the history queries also unless it keeps histories.
  Status Journal(const Hash& root) { return backend_->Journal(root); }
  Status Disable() { return backend_->Disable(); }
  Status Enable(const Hash& root) { return backend_->Enable(root); }
  Result<bool> Recoverable(const Hash& root) const { return backend_->Recoverable(root); }
  Status Recover(const Hash& target) { return backend_->Recover(target); }
  Status SetBufferSize(int64_t size) { return backend_->SetBufferSize(size); }
  Result<HistoryStats> AccountHistory(const Address& address, uint64_t start, uint64_t end) const {
    return backend_->AccountHistory(address, start, end);
  }
  Result<HistoryStats> StorageHistory(const Address& address, const Hash& slot, uint64_t start,
                                      uint64_t end) const {
    return backend_->StorageHistory(address, slot, start, end);
  }
  Result<Range> HistoryRange() const { return backend_->HistoryRange(); }

 private:
  /// The backend, for an operation that only its kind offers.
  template <class Kind>
  Result<Kind*> BackendAs() const;

  void RelievePreimages();

  std::shared_ptr<storage::Database> disk_;
  std::optional<PreimageCache> preimages_;
  std::unique_ptr<Backend> backend_;
};

}  // namespace cv::triedb
