/*
 * Opens tries, readers and contract code for states over one trie database. The kind of trie
 * database decides how tries are opened, and code lookups go through shared caches before they
 * reach the disk.
 */
#include "state/database.h"

#include "base/keccak.h"
#include "state/trie_adapter.h"
#include "storage/state_records.h"
#include "trie/state_trie.h"

namespace cv::state {

Result<std::shared_ptr<Trie>> Database::Open(const trie::ID& id) {
  return std::make_shared<TrieAdapter<trie::StateTrie>>(CV_TRY(trie::StateTrie::Open(id, tries_)));
}

Result<std::shared_ptr<Trie>> Database::OpenTrie(const Hash& root) {
  if (tries_.IsVerkle()) {
    if (verkle_ == nullptr) {
      return Error("no way to open verkle tries was given");
    }
    return verkle_->Open(root, tries_, points_);
  }
  return Open(trie::StateTrieID(root));
}

Result<std::shared_ptr<Trie>> Database::OpenStorageTrie(const Hash& state_root,
                                                        const Address& address, const Hash& root,
                                                        const std::shared_ptr<Trie>& account_trie) {
  if (tries_.IsVerkle()) {
    // Verkle storage lives in the account trie, so the caller gets the same object back and not a
    // second trie.
    return account_trie;
  }
  return Open(trie::StorageTrieID(state_root, Keccak256(address), root));
}

Result<std::unique_ptr<Reader>> Database::Reader(const Hash& state_root) {
  std::vector<std::unique_ptr<state::Reader>> readers;
  if (flat_ != nullptr) {
    // A flat reader that cannot be had for this root is left out, and the trie reader answers
    // alone. A failing trie reader fails the call.
    if (auto flat = flat_->Reader(state_root)) {
      readers.push_back(*std::move(flat));
    }
  }
  readers.push_back(CV_TRY(NewTrieReader(state_root, *this)));
  return NewMultiReader(std::move(readers));
}

Result<evm::Code> Database::ContractCode(const Hash& hash) {
  return LoadCode(hash, storage::ReadCode);
}

Result<evm::Code> Database::ContractCodeWithPrefix(const Hash& hash) {
  return LoadCode(hash, storage::ReadCodeWithPrefix);
}

Result<size_t> Database::ContractCodeSize(const Hash& hash) {
  // Sizes have a cache of their own, so a size can still be known after its code was evicted.
  if (const std::optional<size_t> size = code_sizes_.Get(hash)) {
    return *size;
  }
  return CV_TRY(ContractCode(hash)).size();
}

Result<evm::Code> Database::LoadCode(const Hash& hash, CodeSource* read) {
  if (std::optional<evm::Code> cached = codes_.Get(hash)) {
    return *std::move(cached);
  }

  evm::Code code(read(*tries_.Disk(), hash));
  // Empty code means not found and is not cached, so a later call asks the store again.
  if (code.empty()) {
    return ErrCodeNotFound;
  }
  codes_.Add(hash, code);
  code_sizes_.Add(hash, code.size());
  return code;
}

}  // namespace cv::state
