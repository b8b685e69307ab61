#pragma once

#include <algorithm>
#include <list>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/mutex.h"
#include "base/traits.h"

namespace cv::lru {

/// Keeps the most recently used entries, up to a count. Not synchronised.
template <class Key, class Value>
class BasicLRU {
 public:
  using Entry = std::pair<Key, Value>;

  /// Holds at least one entry.
  explicit BasicLRU(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}
  BasicLRU(BasicLRU&&) noexcept = default;
  BasicLRU& operator=(BasicLRU&&) noexcept = default;

  /// Tells whether another entry had to go.
  bool Add(const Key& key, Value value) {
    if (Value* present = Touch(key)) {
      *present = std::move(value);
      return false;
    }

    const bool full = Len() == capacity_;
    if (full) {
      // Reusing the oldest node saves an allocation.
      index_.erase(entries_.front().first);
      entries_.splice(entries_.end(), entries_, entries_.begin());
      entries_.back() = {key, std::move(value)};
    } else {
      entries_.emplace_back(key, std::move(value));
    }
    index_.emplace(key, std::prev(entries_.end()));
    return full;
  }

  /// A hit becomes the most recently used entry.
  std::optional<Value> Get(const Key& key) {
    const Value* value = Touch(key);
    return value ? std::optional(*value) : std::nullopt;
  }

  /// As `Get`, without changing the order.
  std::optional<Value> Peek(const Key& key) const {
    const auto found = index_.find(key);
    return found != index_.end() ? std::optional(found->second->second) : std::nullopt;
  }

  bool Contains(const Key& key) const { return index_.contains(key); }
  size_t Len() const { return index_.size(); }

  std::optional<Entry> GetOldest() const {
    return entries_.empty() ? std::nullopt : std::optional(entries_.front());
  }

  /// From the least to the most recently used.
  std::vector<Key> Keys() const {
    std::vector<Key> keys(Len());
    std::ranges::transform(entries_, keys.begin(), &Entry::first);
    return keys;
  }

  /// Tells whether the key was present.
  bool Remove(const Key& key) {
    const auto removed = index_.extract(key);
    if (removed) {
      entries_.erase(removed.mapped());
    }
    return !removed.empty();
  }

  std::optional<Entry> RemoveOldest() {
    std::optional<Entry> oldest = GetOldest();
    if (oldest) {
      Remove(oldest->first);
    }
    return oldest;
  }

  void Purge() {
    index_.clear();
    entries_.clear();
  }

 private:
  Value* Touch(const Key& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
      return nullptr;
    }
    entries_.splice(entries_.end(), entries_, found->second);
    return &found->second->second;
  }

  size_t capacity_;
  std::list<Entry> entries_;  ///< Oldest first.
  absl::flat_hash_map<Key, typename std::list<Entry>::iterator> index_;
};

/// A `BasicLRU` that threads can share.
template <class Key, class Value>
class Cache {
 public:
  explicit Cache(size_t capacity) : cache_(capacity) {}

  bool Add(const Key& key, Value value) {
    const MutexLock lock(mutex_);
    return cache_.Add(key, std::move(value));
  }

  std::optional<Value> Get(const Key& key) {
    const MutexLock lock(mutex_);
    return cache_.Get(key);
  }

  std::optional<Value> Peek(const Key& key) {
    const MutexLock lock(mutex_);
    return cache_.Peek(key);
  }

  bool Contains(const Key& key) {
    const MutexLock lock(mutex_);
    return cache_.Contains(key);
  }

  size_t Len() {
    const MutexLock lock(mutex_);
    return cache_.Len();
  }

  std::vector<Key> Keys() {
    const MutexLock lock(mutex_);
    return cache_.Keys();
  }

  bool Remove(const Key& key) {
    const MutexLock lock(mutex_);
    return cache_.Remove(key);
  }

  void Purge() {
    const MutexLock lock(mutex_);
    cache_.Purge();
  }

 private:
  Mutex mutex_;
  BasicLRU<Key, Value> cache_ ABSL_GUARDED_BY(mutex_);
};

/// A shareable cache of byte strings (or pointers to them), bounded by their total size. A key
/// must stand for the same content for as long as it is held.
template <class Key, class Value = Bytes>
class SizeConstrainedCache {
 public:
  explicit SizeConstrainedCache(uint64_t max_size) : max_size_(max_size) {}

  /// Tells whether room had to be made. A value above the bound is stored all the same, alone.
  bool Add(const Key& key, Value value) {
    const MutexLock lock(mutex_);
    bool evicted = false;
    if (!cache_.Contains(key)) {
      size_ += SizeOf(value);
      evicted = size_ > max_size_;
      while (size_ > max_size_ && cache_.Len() > 0) {
        size_ -= SizeOf(cache_.RemoveOldest()->second);
      }
    }
    cache_.Add(key, std::move(value));
    return evicted;
  }

  std::optional<Value> Get(const Key& key) {
    const MutexLock lock(mutex_);
    return cache_.Get(key);
  }

  void Remove(const Key& key) {
    const MutexLock lock(mutex_);
    if (const std::optional<Value> value = cache_.Peek(key)) {
      size_ -= SizeOf(*value);
      cache_.Remove(key);
    }
  }

  void Purge() {
    const MutexLock lock(mutex_);
    cache_.Purge();
    size_ = 0;
  }

 private:
  static size_t SizeOf(const Value& value) {
    if constexpr (Nullable<Value>) {
      return value->size();
    } else {
      return value.size();
    }
  }

  const uint64_t max_size_;
  Mutex mutex_;
  uint64_t size_ ABSL_GUARDED_BY(mutex_) = 0;
  BasicLRU<Key, Value> cache_ ABSL_GUARDED_BY(mutex_){SIZE_MAX};
};

}  // namespace cv::lru
