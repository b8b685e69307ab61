/*
 * Stores, encodes and checks signed key/value records. Values are kept as encoded RLP, so `Load`
 * decodes on demand and encoding copies them unchanged. A signature covers the sequence number and
 * the pairs, so changes through `SetSeq` and `SetRawValue` drop it. `SetSig` must therefore come
 * after the last change, and `EncodeRLP` after that.
 */
#include "node/enr/record.h"

#include "base/text.h"
#include "node/enr/scheme.h"

namespace cv::enr {
namespace {

Error KeyFailure(std::string_view key, const Error& cause) {
  return ErrorFrom(KeyError{std::string(key), cause}, {cause});
}

/// Gives `incomplete` where the list has ended in place of an item.
template <class T>
Result<T> Expect(Result<T> item, const FixedError& incomplete) {
  if (item.Is(rlp::EOL)) {
    return incomplete;
  }
  return item;
}

}  // namespace

std::string KeyError::String() const {
  return Err == ErrNotFound ? fmt::format("missing ENR key {}", Quote(Key))
                            : fmt::format("ENR key {}: {}", Quote(Key), Err);
}

void Record::SetSeq(uint64_t seq) {
  seq_ = seq;
  ClearSig();
}

std::string Record::IdentityScheme() const {
  ID id;
  return Load(id) ? id.Value : "";
}

Status Record::SetSig(const enr::IdentityScheme& scheme, ByteView signature) {
  // The scheme reads its key from this record, so the entries it needs must be set already.
  CV_TRY(scheme.Verify(*this, signature));
  if (SizeWith(signature) > SizeLimit) {
    return ErrTooBig;
  }
  signature_ = CopyBytes(signature);
  return {};
}

Status Record::VerifySignature(const enr::IdentityScheme& scheme) const {
  return scheme.Verify(*this, SignatureOrEmpty());
}

void Record::AppendElements(rlp::EncoderBuffer& out) const {
  out.WriteUint64(seq_);
  // The map iterates in ascending key order, which is the order `DecodePair` demands.
  for (const auto& [key, value] : pairs_) {
    out.WriteString(key);
    out.Write(value);
  }
}

Status Record::EncodeRLP(rlp::EncoderBuffer& out) const {
  if (!signature_) {
    return ErrEncodeUnsigned;
  }
  const size_t list = out.List();
  out.WriteBytes(*signature_);
  AppendElements(out);
  out.ListEnd(list);
  return {};
}

Status Record::DecodeRLP(rlp::Stream& stream) {
  // Takes the whole item with its list header, so the limit applies to the full encoding: 300
  // bytes pass, 301 fail.
  const Bytes raw = CV_TRY(stream.Raw());
  if (raw.size() > SizeLimit) {
    return ErrTooBig;
  }

  // Decoding into a fresh record means an error halfway leaves `*this` alone.
  Record decoded;
  rlp::Stream items(raw);
  CV_TRY(items.List());
  decoded.signature_ = CV_TRY(Expect(items.Bytes(), ErrIncompleteList));
  decoded.seq_ = CV_TRY(Expect(items.Uint64(), ErrIncompleteList));
  while (items.MoreDataInList()) {
    CV_TRY(decoded.DecodePair(items));
  }

  *this = std::move(decoded);
  return {};
}

Status Record::DecodePair(rlp::Stream& stream) {
  std::string key(AsText(CV_TRY(stream.Bytes())));
  Bytes value = CV_TRY(Expect(stream.Raw(), ErrIncompletePair));
  // Comparing with the largest key so far is enough, as keys must rise. "id" then "ip" passes,
  // "ip" then "id" is unsorted, and "ip" twice is a duplicate.
  if (!pairs_.empty() && key <= pairs_.rbegin()->first) {
    return key == pairs_.rbegin()->first ? ErrDuplicateKey : ErrNotSorted;
  }
  pairs_.emplace(std::move(key), std::move(value));
  return {};
}

Result<ByteView> Record::RawValue(std::string_view key) const {
  const auto pair = pairs_.find(key);
  if (pair == pairs_.end()) {
    return KeyFailure(key, ErrNotFound);
  }
  return ByteView(pair->second);
}

Status Record::CheckLoaded(std::string_view key, const rlp::Stream& stream, const Status& decoded) {
  if (!decoded) {
    return KeyFailure(key, decoded.error());
  }
  // Bytes left after the decoded item mean that the value held more than one.
  return stream.AtEnd() ? Status() : KeyFailure(key, rlp::ErrMoreThanOneValue);
}

void Record::SetRawValue(std::string_view key, Result<Bytes> encoded) {
  if (!encoded) {
    Panic(fmt::format("enr: can't encode {}: {}", key, encoded.error()));
  }
  // Only a signed record moves on, so several changes between two signatures raise the number
  // once.
  if (signature_) {
    SetSeq(seq_ + 1);
  }
  pairs_.insert_or_assign(std::string(key), *std::move(encoded));
}

uint64_t Record::SizeWith(ByteView signature) const {
  uint64_t content = rlp::BytesSize(signature) + rlp::IntSize(seq_);
  for (const auto& [key, value] : pairs_) {
    // Keys still need their RLP header counted, while values already include theirs. An empty
    // record with sequence number 0 has 1 byte for the signature and 1 for the number, plus 1 for
    // the list header: 3.
    content += rlp::StringSize(key) + value.size();
  }
  return rlp::ListSize(content);
}

}  // namespace cv::enr
