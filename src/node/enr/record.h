#pragma once

#include <map>

#include "node/enr/entry.h"

/// Node records after EIP-778.
namespace cv::enr {

/// The largest encoded record.
inline constexpr size_t SizeLimit = 300;

inline constexpr FixedError ErrInvalidSig{"invalid signature on node record"};
inline constexpr FixedError ErrNotSorted{"record key/value pairs are not sorted by key"};
inline constexpr FixedError ErrDuplicateKey{"record contains duplicate key"};
inline constexpr FixedError ErrIncompletePair{"record contains incomplete k/v pair"};
inline constexpr FixedError ErrIncompleteList{"record contains less than two list elements"};
inline constexpr FixedError ErrTooBig{"record bigger than 300 bytes"};
inline constexpr FixedError ErrEncodeUnsigned{"can't encode unsigned record"};
inline constexpr FixedError ErrNotFound{"no such key in record"};

/// The detail of the error for an entry that cannot be loaded. `Err` is that error's cause too.
struct KeyError {
  std::string Key;
  Error Err;

  std::string String() const;
};

class IdentityScheme;

/// The signed key/value pairs by which a node describes itself. It starts empty and unsigned.
class Record {
 public:
  uint64_t Seq() const { return seq_; }

  /// Drops the signature.
  void SetSeq(uint64_t seq);

  /// Decodes the value under the entry's key into the entry. Fails with a `KeyError`.
  Status Load(Entry auto& entry) const {
    rlp::Stream stream(CV_TRY(RawValue(entry.ENRKey())));
    return CheckLoaded(entry.ENRKey(), stream, rlp::DecodeInto(stream, entry));
  }

  /// Adds or replaces an entry, which must be encodable. A signed record loses its signature and
  /// takes the next sequence number.
  void Set(const Entry auto& entry) { SetRawValue(entry.ENRKey(), rlp::EncodeToBytes(entry)); }

  /// The "id" entry, or empty if there is none that can be read.
  std::string IdentityScheme() const;

  const std::optional<Bytes>& Signature() const { return signature_; }

  /// Changes nothing if the scheme refuses the signature or the record would be too big.
  Status SetSig(const enr::IdentityScheme& scheme, ByteView signature);
  void ClearSig() { signature_.reset(); }
  Status VerifySignature(const enr::IdentityScheme& scheme) const;

  /// Appends what a scheme signs, as items of an open list: the sequence number and the pairs.
  void AppendElements(rlp::EncoderBuffer& out) const;

  /// Of the encoded form; a missing signature counts as an empty one.
  uint64_t Size() const { return SizeWith(SignatureOrEmpty()); }

  /// Only a signed record has an encoded form.
  Status EncodeRLP(rlp::EncoderBuffer& out) const;

  /// Does not verify the signature. A failure leaves the record as it was.
  Status DecodeRLP(rlp::Stream& stream);

 private:
  Result<ByteView> RawValue(std::string_view key) const;
  static Status CheckLoaded(std::string_view key, const rlp::Stream& stream, const Status& decoded);
  void SetRawValue(std::string_view key, Result<Bytes> encoded);

  ByteView SignatureOrEmpty() const { return signature_ ? *signature_ : ByteView(); }
  uint64_t SizeWith(ByteView signature) const;
  Status DecodePair(rlp::Stream& stream);

  // Decoding takes only canonical RLP, so these give back the very bytes that were read.
  uint64_t seq_ = 0;
  std::optional<Bytes> signature_;
  std::map<std::string, Bytes, std::less<>> pairs_;  ///< Each value is one encoded item.
};

}  // namespace cv::enr
