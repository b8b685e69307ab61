#pragma once

#include <iosfwd>
#include <vector>

#include "base/big_int.h"
#include "base/u256.h"
#include "codec/rlp/raw.h"

namespace cv::rlp {

/// Builds an encoding item by item. A list's header is known only when the list ends, so headers
/// are kept aside and spliced in by one pass at the end, and no content is ever moved.
class EncoderBuffer {
 public:
  /// Appends bytes that are encoded already.
  void Write(ByteView encoded) { Append(content_, encoded); }

  void WriteBytes(ByteView bytes) { AppendBytes(content_, bytes); }
  void WriteString(std::string_view text) { WriteBytes(AsBytes(text)); }
  void WriteBool(bool value) { WriteUint64(value ? 1 : 0); }
  void WriteUint64(uint64_t value) { AppendUint64(content_, value); }
  void WriteUint256(const U256& value);

  /// Writes the magnitude, whatever the sign.
  void WriteBigInt(const BigInt& value) { WriteBytes(value.ToBytes()); }

  /// Opens a list, which `ListEnd` closes when given the result.
  [[nodiscard]] size_t List();
  void ListEnd(size_t list);

  // The rest requires every list to be closed.

  size_t Size() const { return content_.size() + heads_size_; }
  Bytes ToBytes() const;
  void AppendToBytes(Bytes& out) const;

  /// Writes the encoding to `out`, then resets the buffer.
  Status Flush(std::ostream& out);

  /// Empties the buffer but keeps its storage.
  void Reset();

 private:
  struct ListHead {
    size_t Offset = 0;  ///< Where in `content_` the header belongs.
    size_t Size = 0;    ///< Of the list's content; while it is open, of all that came before it.
  };

  Bytes content_;
  std::vector<ListHead> heads_;
  size_t heads_size_ = 0;
};

}  // namespace cv::rlp
