#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "codec/rlp/encode.h"

// Append-only stores of numbered items. A `kind` is the name of one of their tables.
namespace cv::storage {

class AncientReaderOp {
 public:
  virtual ~AncientReaderOp() = default;

  virtual Result<bool> HasAncient(std::string_view kind, uint64_t number) const = 0;
  virtual Result<Bytes> Ancient(std::string_view kind, uint64_t number) const = 0;

  /// Up to `count` items from `start` on; fewer where they would exceed a non-zero `max_bytes`.
  virtual Result<std::vector<Bytes>> AncientRange(std::string_view kind, uint64_t start,
                                                  uint64_t count, uint64_t max_bytes) const = 0;

  /// The number of items, those cut from the tail included.
  virtual Result<uint64_t> Ancients() const = 0;

  /// The number of the first item that is still kept.
  virtual Result<uint64_t> Tail() const = 0;

  /// The bytes that a table takes up.
  virtual Result<uint64_t> AncientSize(std::string_view kind) const = 0;
};

class AncientReader : public AncientReaderOp {
 public:
  using Reads = std::function<Status(const AncientReaderOp&)>;

  /// Runs `reads` with no write in between.
  virtual Status ReadAncients(const Reads& reads) const = 0;
};

class AncientWriteOp {
 public:
  virtual ~AncientWriteOp() = default;

  virtual Status AppendRaw(std::string_view kind, uint64_t number, ByteView blob) = 0;

  /// Appends the RLP encoding of `item`.
  Status Append(std::string_view kind, uint64_t number, const auto& item) {
    return AppendRaw(kind, number, CV_TRY(rlp::EncodeToBytes(item)));
  }
};

class AncientWriter {
 public:
  using Writes = std::function<Status(AncientWriteOp&)>;

  virtual ~AncientWriter() = default;

  /// Runs `writes`, all or nothing, and gives the number of bytes written.
  virtual Result<uint64_t> ModifyAncients(const Writes& writes) = 0;

  /// Drops the items from number `items` on, and gives the previous number of items.
  virtual Result<uint64_t> TruncateHead(uint64_t items) = 0;

  /// Drops the items below number `tail`, and gives the previous tail.
  virtual Result<uint64_t> TruncateTail(uint64_t tail) = 0;

  virtual Status Sync() = 0;
};

class AncientStore : public AncientReader, public AncientWriter {
 public:
  virtual Status Close() = 0;
};

class ResettableAncientStore : public AncientStore {
 public:
  /// Drops every item.
  virtual Status Reset() = 0;
};

}  // namespace cv::storage
