/*
 * Reads and writes trie nodes in the key-value store, with an optional cache of blobs in front. A
 * read tries the cache, then the disk, and caches what it finds there. A write updates the cache
 * node by node while it fills a batch, so the cache is ahead of the disk until the batch is
 * written, and is purged if that fails.
 */
#include "trie/triedb/pathdb/node_store.h"

#include "base/keccak.h"
#include "chain/hashes.h"
#include "storage/schema.h"
#include "storage/state_records.h"
#include "storage/table.h"
#include "storage/trie_records.h"
#include "trie/triedb/pathdb/meters.h"
#include "trie/verkle/tree/node_codec.h"

namespace cv::pathdb {
namespace {

// The owner is part of the key because the same path occurs in many storage tries.
std::string CacheKey(const Hash& owner, ByteView path) {
  return std::string(owner.IsZero() ? "" : AsText(owner)).append(AsText(path));
}

/// The bytes of the keys and values, and a tenth more.
size_t BatchSizeHint(const Nodes& nodes) {
  // `DataSize` covers paths and blobs only, so the prefix and owner that also go into each key are
  // added below. A total of 1000 bytes gives a hint of 1100.
  size_t size = DataSize(nodes);
  for (const auto& [owner, subset] : nodes) {
    size += subset.size() * (owner.IsZero() ? storage::TrieNodeAccountPrefix.size()
                                            : storage::TrieNodeStoragePrefix.size() + HashLength);
  }
  return size * 11 / 10;
}

}  // namespace

NodeStore::NodeStore(std::shared_ptr<storage::Database> disk, int64_t cache_size, bool is_verkle)
    : disk_(is_verkle ? storage::NewTable(std::move(disk), storage::VerklePrefix)
                      : std::move(disk)),
      is_verkle_(is_verkle) {
  // With a size of zero or less there is no cache, and each read goes to the disk.
  if (cache_size > 0) {
    cleans_.emplace(cache_size);
  }
}

Hash NodeStore::Root() const {
  const Bytes root_node = storage::ReadAccountTrieNode(*disk_, {});
  if (root_node.empty()) {
    return chain::EmptyRootHash;
  }
  // A Merkle root is the hash of the root node's bytes, whereas a verkle root comes from the
  // commitment stored in the node.
  return is_verkle_ ? chain::TrieRootHash(trie::verkle::StoredCommitment(root_node))
                    : Keccak256(root_node);
}

uint64_t NodeStore::StateID() const { return storage::ReadPersistentStateID(*disk_); }

FoundNode NodeStore::Read(const Hash& owner, ByteView path, size_t depth) const {
  const std::string key = CacheKey(owner, path);
  if (cleans_) {
    if (const std::optional<trie::Blob> blob = cleans_->Get(key)) {
      meters.CleanHit->Mark(1);
      meters.CleanRead->Mark(std::ssize(*blob));
      // The cache holds blobs alone, so the hash is worked out anew on each hit.
      return {{Keccak256(*blob), *blob}, Source::kClean, depth};
    }
    meters.CleanMiss->Mark(1);
  }

  const trie::Blob blob(storage::ReadPathTrieNode(*disk_, owner, path));
  // Absent nodes are not cached; a repeated lookup of one asks the disk again.
  if (cleans_ && !blob.empty()) {
    cleans_->Add(key, blob);
    meters.CleanWrite->Mark(std::ssize(blob));
  }
  return {{Keccak256(blob), blob}, Source::kDisk, depth};
}

Result<size_t> NodeStore::Write(const Nodes& nodes, uint64_t id) {
  const std::unique_ptr<storage::Batch> batch = disk_->NewBatchWithSize(BatchSizeHint(nodes));
  for (const auto& [owner, subset] : nodes) {
    for (const auto& [path, node] : subset) {
      Queue(*batch, owner, AsBytes(path), node);
    }
  }
  // The id joins the same batch as the nodes, so that one write moves both and the id matches the
  // nodes on disk.
  storage::WritePersistentStateID(*batch, id);

  if (const Status written = batch->Write(); !written) {
    ResetCache();  // It has run ahead of the store.
    return written.error();
  }
  return batch->ValueSize();
}

void NodeStore::Queue(storage::Batch& batch, const Hash& owner, ByteView path,
                      const trie::Node& node) {
  if (node.IsDeleted()) {
    storage::DeletePathTrieNode(batch, owner, path);
  } else {
    storage::WritePathTrieNode(batch, owner, path, node.Blob);
  }

  if (cleans_) {
    const std::string key = CacheKey(owner, path);
    // For a deleted node this removal is all that happens to the cache; without it `Read` would go
    // on serving the old blob.
    cleans_->Remove(key);
    if (!node.IsDeleted()) {
      cleans_->Add(key, node.Blob);
    }
  }
}

void NodeStore::ResetCache() {
  if (cleans_) {
    cleans_->Purge();
  }
}

}  // namespace cv::pathdb
