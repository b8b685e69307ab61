#pragma once

#include <iosfwd>
#include <optional>
#include <vector>

#include "base/big_int.h"
#include "base/u256.h"
#include "codec/rlp/raw.h"

namespace cv::rlp {

/// The innermost open list has no more items.
inline constexpr FixedError EOL{"rlp: end of list"};

inline constexpr FixedError ErrCanonInt{"rlp: non-canonical integer format"};
inline constexpr FixedError ErrElemTooLarge{"rlp: element is larger than containing list"};
inline constexpr FixedError ErrNotInList{"rlp: call of ListEnd outside of any list"};
inline constexpr FixedError ErrNotAtEOL{"rlp: call of ListEnd not positioned at EOL"};
inline constexpr FixedError ErrUintOverflow{"rlp: uint overflow"};
inline constexpr FixedError ErrUint256Large{"rlp: value too large for uint256"};
inline constexpr FixedError ErrTooDeep{"rlp: lists are nested too deeply"};

/// Reads items one after another, and accepts only their canonical form.
class Stream {
 public:
  /// Deeper lists are refused, so that decoders may recurse.
  static constexpr size_t kMaxDepth = 256;

  struct Header {
    rlp::Kind Kind = rlp::Kind::Byte;
    uint64_t Size = 0;  ///< Of the content; zero for a `Byte`.
  };

  /// The input must outlive the stream.
  explicit Stream(ByteView input) : memory_(input), remaining_(input.size()) {}

  /// Reads no further than it must, and at most `input_limit` bytes unless that is zero.
  explicit Stream(std::istream& input, uint64_t input_limit = 0);

  /// Looks at the next item without consuming it. Gives `EOL` at the end of a list and `ErrEOF`
  /// at the end of the input.
  Result<Header> Kind();

  /// Enters a list and gives the size of its content.
  Result<uint64_t> List();
  Status ListEnd();
  bool MoreDataInList() const { return !lists_.empty() && lists_.back() > 0; }

  /// Whether the input's limit has been reached.
  bool AtEnd() const { return remaining_ == 0; }

  Result<cv::Bytes> Bytes();

  /// Reads a string of exactly the size of `out`.
  Status ReadBytes(ByteSpan out);

  /// The next item with its header.
  Result<cv::Bytes> Raw();

  template <std::unsigned_integral T = uint64_t>
  Result<T> Uint() {
    return static_cast<T>(CV_TRY(ReadInteger(sizeof(T), ErrUintOverflow)).Uint64());
  }

  Result<uint64_t> Uint64() { return Uint(); }
  Result<U256> ReadUint256() { return ReadInteger(32, ErrUint256Large); }
  Result<cv::BigInt> BigInt();
  Result<bool> Bool();

 private:
  Result<Header> ReadHeader();
  Result<Header> StringHeader();
  Result<U256> ReadInteger(size_t max_size, const FixedError& too_large);
  Status AppendContent(cv::Bytes& out, uint64_t size);
  Status Read(ByteSpan out);

  ByteView memory_;
  std::istream* source_ = nullptr;  ///< Replaces `memory_` if set.
  std::optional<uint64_t> remaining_;
  std::vector<uint64_t> lists_;  ///< The unread size of each open list.

  std::optional<Result<Header>> pending_;  ///< Read but not consumed. A failure stays for good.
  uint8_t first_byte_ = 0;
};

}  // namespace cv::rlp
