#pragma once

#include <array>

#include "base/bytes.h"
#include "base/result.h"

/// The hash function of RFC 7693.
namespace cv::blake2b {

inline constexpr size_t BlockSize = 128;
inline constexpr size_t kMaxSize = 64;

using ChainValue = std::array<uint64_t, 8>;
using Block = std::array<uint64_t, 16>;

/// The number of bytes hashed so far, low word first.
using Counter = std::array<uint64_t, 2>;

/// The compression function with a chosen number of rounds, as EIP-152 offers it.
void F(ChainValue& h, const Block& m, const Counter& counter, bool final, uint32_t rounds);

/// A digest, or with a key a MAC, of input that arrives in pieces.
class Digest {
 public:
  /// The output has 1 to 64 bytes, the key at most 64.
  static Result<Digest> New(size_t size, ByteView key = {});

  size_t Size() const { return size_; }

  void Reset();
  void Write(ByteView data);

  /// The digest of all that was written. Writing may go on afterwards.
  Bytes Sum() const;

  /// The state, to resume from later. Fails for a MAC, whose key it would give away.
  Result<Bytes> MarshalBinary() const;

  /// Changes nothing on failure.
  Status UnmarshalBinary(ByteView state);

 private:
  Digest(size_t size, ByteView key);

  void CompressPending(bool final);

  size_t size_;
  Bytes key_;
  ChainValue h_;
  Counter counter_;
  std::array<uint8_t, BlockSize> block_{};
  size_t pending_;
};

}  // namespace cv::blake2b
