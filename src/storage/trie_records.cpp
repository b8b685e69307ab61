/*
 * Stores trie nodes under one of two layouts: by the node's hash alone, or by its owner and path.
 * `ReadTrieNode` and `WriteTrieNode` choose by the scheme, and the path functions then choose
 * between the account trie and a storage trie by the owner. A path key is reused when the node at
 * that place changes, so reading by path needs a check against the expected hash.
 */
#include "storage/trie_records.h"

#include "base/keccak.h"
#include "storage/record_access.h"
#include "storage/schema.h"

namespace cv::storage {
namespace {

bool IsKeyedByHash(std::string_view scheme) {
  // A misspelt scheme stops here instead of passing for `PathScheme`.
  if (scheme != HashScheme && scheme != PathScheme) {
    Panic(fmt::format("Unknown scheme {}", scheme));
  }
  return scheme == HashScheme;
}

}  // namespace

Bytes ReadAccountTrieNode(const KeyValueReader& db, ByteView path) {
  // A path of the nibbles 1 and 2 gives the bytes of "A", 01, 02. The empty path leaves the prefix
  // alone as the key.
  return ReadOrEmpty(db, MakeKey(TrieNodeAccountPrefix, path));
}

void WriteAccountTrieNode(KeyValueWriter& db, ByteView path, ByteView node) {
  OrExit(db.Put(MakeKey(TrieNodeAccountPrefix, path), node), "Failed to store account trie node");
}

void DeleteAccountTrieNode(KeyValueWriter& db, ByteView path) {
  OrExit(db.Delete(MakeKey(TrieNodeAccountPrefix, path)), "Failed to delete account trie node");
}

Bytes ReadStorageTrieNode(const KeyValueReader& db, const Hash& owner, ByteView path) {
  return ReadOrEmpty(db, MakeKey(TrieNodeStoragePrefix, owner, path));
}

void WriteStorageTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path, ByteView node) {
  OrExit(db.Put(MakeKey(TrieNodeStoragePrefix, owner, path), node),
         "Failed to store storage trie node");
}

void DeleteStorageTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path) {
  OrExit(db.Delete(MakeKey(TrieNodeStoragePrefix, owner, path)),
         "Failed to delete storage trie node");
}

Bytes ReadPathTrieNode(const KeyValueReader& db, const Hash& owner, ByteView path) {
  // The node comes back without a check of its hash; that is left to `ReadTrieNode`.
  return owner.IsZero() ? ReadAccountTrieNode(db, path) : ReadStorageTrieNode(db, owner, path);
}

void WritePathTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path, ByteView node) {
  if (owner.IsZero()) {
    WriteAccountTrieNode(db, path, node);
  } else {
    WriteStorageTrieNode(db, owner, path, node);
  }
}

void DeletePathTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path) {
  if (owner.IsZero()) {
    DeleteAccountTrieNode(db, path);
  } else {
    DeleteStorageTrieNode(db, owner, path);
  }
}

Bytes ReadLegacyTrieNode(const KeyValueReader& db, const Hash& hash) {
  return ReadOrEmpty(db, hash);
}

bool HasLegacyTrieNode(const KeyValueReader& db, const Hash& hash) {
  // A failed lookup counts as no node.
  return db.Has(hash).value_or(false);
}

void WriteLegacyTrieNode(KeyValueWriter& db, const Hash& hash, ByteView node) {
  // Equal nodes have equal hashes, so tries that contain the same node share one record.
  OrExit(db.Put(hash, node), "Failed to store legacy trie node");
}

Bytes ReadTrieNode(const KeyValueReader& db, const Hash& owner, ByteView path, const Hash& hash,
                   std::string_view scheme) {
  if (IsKeyedByHash(scheme)) {
    return ReadLegacyTrieNode(db, hash);
  }
  Bytes node = ReadPathTrieNode(db, owner, path);
  // A node left by another state under the same path fails this comparison. An absent node gives
  // an empty result whichever way it goes. The hash is taken before the move, which spares a copy.
  return Keccak256(node) == hash ? std::move(node) : Bytes();
}

void WriteTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path, const Hash& hash,
                   ByteView node, std::string_view scheme) {
  // One scheme ignores `owner` and `path`, the other ignores `hash`. Nothing checks that `node`
  // matches `hash`, and under `PathScheme` a mismatch shows up later as an absent node in
  // `ReadTrieNode`.
  if (IsKeyedByHash(scheme)) {
    WriteLegacyTrieNode(db, hash, node);
  } else {
    WritePathTrieNode(db, owner, path, node);
  }
}

}  // namespace cv::storage
