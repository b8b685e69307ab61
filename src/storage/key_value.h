#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/result.h"

/// Flat stores of byte keys and byte values, and where each kind of record lives in them.
namespace cv::storage {

class KeyValueReader {
 public:
  virtual ~KeyValueReader() = default;

  /// Fails for an absent key.
  virtual Result<Bytes> Get(ByteView key) const = 0;
  virtual Result<bool> Has(ByteView key) const = 0;
};

class KeyValueWriter {
 public:
  virtual ~KeyValueWriter() = default;

  virtual Status Put(ByteView key, ByteView value) = 0;

  /// Succeeds for an absent key.
  virtual Status Delete(ByteView key) = 0;
};

/// Long runs of writes go to the store in batches of about this many bytes.
inline constexpr size_t kIdealBatchSize = size_t{100} << 10;

/// A queue of writes for one store, which must outlive it. For one thread at a time.
class Batch : public KeyValueWriter {
 public:
  /// The bytes of the keys and values queued since the last `Reset`.
  virtual size_t ValueSize() const = 0;

  /// Applies the queue to the store, all or nothing. The queue stays.
  virtual Status Write() = 0;

  /// Feeds the queue to another writer, up to its first failure.
  virtual Status Replay(KeyValueWriter& writer) const = 0;

  virtual void Reset() = 0;
};

/// A cursor in ascending key order, which starts before the first entry.
class Iterator {
 public:
  virtual ~Iterator() = default;

  virtual bool Next() = 0;

  /// Empty unless an entry is current, and valid until the cursor moves.
  virtual ByteView Key() const = 0;
  virtual ByteView Value() const = 0;

  /// The failure that ended the iteration, if one did.
  virtual Status Error() const = 0;

  /// Ends the iteration early, as destruction does.
  virtual void Release() = 0;
};

/// Any thread may use a store.
class KeyValueStore : public KeyValueReader, public KeyValueWriter {
 public:
  /// `size_hint` is the number of bytes that the caller expects to queue.
  virtual std::unique_ptr<Batch> NewBatchWithSize(size_t size_hint) = 0;
  std::unique_ptr<Batch> NewBatch() { return NewBatchWithSize(0); }

  /// Visits the keys that begin with `prefix` and are not below `prefix` followed by `start`.
  virtual std::unique_ptr<Iterator> NewIterator(ByteView prefix, ByteView start) const = 0;

  virtual Result<std::string> Stat() const = 0;

  /// Tidies the keys from `start` up to `limit`, or to the end if there is none.
  virtual Status Compact(ByteView start, std::optional<ByteView> limit) = 0;

  virtual Status Close() = 0;
};

}  // namespace cv::storage
