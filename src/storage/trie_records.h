#pragma once

#include "base/hash.h"
#include "storage/key_value.h"

// Trie nodes. A `path` holds one nibble a byte, and the `owner` of the account trie is zero.
// Readers give nothing for a node that is absent or unreadable; a failed write ends the process.
namespace cv::storage {

/// What trie nodes are keyed by.
inline constexpr std::string_view HashScheme = "hash";
inline constexpr std::string_view PathScheme = "path";

Bytes ReadAccountTrieNode(const KeyValueReader& db, ByteView path);
void WriteAccountTrieNode(KeyValueWriter& db, ByteView path, ByteView node);
void DeleteAccountTrieNode(KeyValueWriter& db, ByteView path);

Bytes ReadStorageTrieNode(const KeyValueReader& db, const Hash& owner, ByteView path);
void WriteStorageTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path, ByteView node);
void DeleteStorageTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path);

// Those of the account trie or of a storage trie, as the owner says.
Bytes ReadPathTrieNode(const KeyValueReader& db, const Hash& owner, ByteView path);
void WritePathTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path, ByteView node);
void DeletePathTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path);

// The nodes of `HashScheme`.
Bytes ReadLegacyTrieNode(const KeyValueReader& db, const Hash& hash);
bool HasLegacyTrieNode(const KeyValueReader& db, const Hash& hash);
void WriteLegacyTrieNode(KeyValueWriter& db, const Hash& hash, ByteView node);

/// Under `PathScheme`, a node with another hash reads as absent.
Bytes ReadTrieNode(const KeyValueReader& db, const Hash& owner, ByteView path, const Hash& hash,
                   std::string_view scheme);
void WriteTrieNode(KeyValueWriter& db, const Hash& owner, ByteView path, const Hash& hash,
                   ByteView node, std::string_view scheme);

}  // namespace cv::storage
