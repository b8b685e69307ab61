#pragma once

#include "base/lru.h"
#include "base/mutex.h"
#include "state/snapshot/snapshot.h"
#include "storage/key_value.h"
#include "trie/node_database.h"

namespace cv::snapshot {

/// Remembers entries of the store, absent ones too. Any thread may use it.
class ByteCache {
 public:
  explicit ByteCache(uint64_t max_bytes) : entries_(max_bytes) {}

  std::optional<Bytes> Get(const Key& key) {
    std::optional<Entry> entry = entries_.Get(key);
    return entry ? std::optional(std::move(entry->Value)) : std::nullopt;
  }

  void Set(const Key& key, Bytes value) {
    entries_.Remove(key);
    entries_.Add(key, {std::move(value)});
  }

  void Delete(const Key& key) { entries_.Remove(key); }
  void Reset() { entries_.Purge(); }

 private:
  struct Entry {
    Bytes Value;

    /// The key counts too, or absent entries would be kept without bound.
    size_t size() const { return sizeof(Key) + Value.size(); }
  };

  lru::SizeConstrainedCache<Key, Entry> entries_;
};

/// What a disk layer shares with its successors and with the diff layers on them.
struct Backend {
  Backend(std::shared_ptr<storage::KeyValueStore> store, const trie::NodeDatabase& tries,
          uint64_t cache_bytes)
      : Store(std::move(store)), Tries(tries), Cache(cache_bytes) {}

  std::shared_ptr<storage::KeyValueStore> Store;
  const trie::NodeDatabase& Tries;
  ByteCache Cache;

  /// Guards all diff layers, so that a read takes one lock however deep it goes.
  SharedMutex DiffMutex;
};

}  // namespace cv::snapshot
