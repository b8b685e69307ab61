#pragma once

#include <concepts>
#include <map>

#include "base/keccak.h"
#include "chain/hashes.h"
#include "storage/memory_store.h"
#include "support/matchers.h"
#include "trie/trie.h"
#include "trie/triedb/database.h"

namespace cv::trie {

using Entries = std::map<Bytes, Bytes>;

inline Bytes Text(std::string_view text) { return CopyBytes(AsBytes(text)); }

/// A value that is too long to be embedded.
inline Bytes Long(uint8_t fill) { return Bytes(40, fill); }

inline Trie TrieOf(const Entries& entries) {
  Trie trie;
  for (const auto& [key, value] : entries) {
    Must(trie.Update(key, value));
  }
  return trie;
}

inline Entries EntriesOf(Trie& trie, ByteView start = {}) {
  Entries entries;
  Iterator leaves(Must(trie.NodeIterator(start)));
  while (leaves.Next()) {
    EXPECT_TRUE(entries.empty() || Compare(entries.rbegin()->first, leaves.Key()) < 0);
    entries.emplace(CopyBytes(leaves.Key()), CopyBytes(leaves.Value()));
  }
  EXPECT_OK(leaves.Err());
  return entries;
}

/// A trie database whose store a test can reach into: hash-keyed, or what `open` opens over it.
struct TestDatabase {
  std::shared_ptr<storage::MemoryStore> Disk = std::make_shared<storage::MemoryStore>();
  triedb::Database Nodes;

  explicit TestDatabase(const triedb::Config& config = {})
      : Nodes(storage::NewDatabase(Disk), config) {}

  template <class Open>
    requires std::invocable<Open, std::shared_ptr<storage::Database>>
  explicit TestDatabase(Open open) : Nodes(open(storage::NewDatabase(Disk))) {}

  /// Hands a commit to the database's memory, and gives its root.
  Hash Update(const CommitResult& commit) {
    if (commit.Nodes) {
      Must(Nodes.Update(commit.Root, chain::EmptyRootHash, 0, MergedNodeSet(*commit.Nodes)));
    }
    return commit.Root;
  }

  /// Writes a trie to the store, and gives its root.
  Hash Store(const Entries& entries) {
    const Hash root = Update(TrieOf(entries).Commit(false));
    Must(Nodes.Commit(root, false));
    return root;
  }

  Trie Open(const Hash& root) const { return Must(Trie::Open(TrieID(root), Nodes)); }
};

}  // namespace cv::trie
