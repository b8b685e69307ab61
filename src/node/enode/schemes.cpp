/*
 * Ties node records to the keys that sign them. `SignV4` puts the scheme name and public key into
 * a record, signs the hash of its content and has `SetSig` check the result through
 * `V4ID::Verify`. Both sides use `SigningHash`, so they must agree on its bytes. The scheme maps
 * decide which names a reader of records accepts.
 */
#include "node/enode/schemes.h"

#include "base/keccak.h"
#include "crypto/signature.h"
#include "node/enode/id.h"

namespace cv::enode {
namespace {

// Hashes the sequence number and pairs as one RLP list. The signature stays out, as it can't cover
// itself.
Hash SigningHash(const enr::Record& record) {
  rlp::EncoderBuffer content;
  const size_t list = content.List();
  record.AppendElements(content);
  content.ListEnd(list);
  return Keccak256(content.ToBytes());
}

}  // namespace

Status Secp256k1::EncodeRLP(rlp::EncoderBuffer& out) const {
  out.WriteBytes(CV_TRY(crypto::CompressPubkey(Key)));
  return {};
}

Status Secp256k1::DecodeRLP(rlp::Stream& stream) {
  const Bytes compressed = CV_TRY(stream.Bytes());
  Key = CV_TRY(crypto::DecompressPubkey(compressed));
  return {};
}

std::optional<Bytes> V4ID::NodeAddr(const enr::Record& record) const {
  Secp256k1 entry;
  if (!record.Load(entry)) {
    return std::nullopt;
  }
  // The address comes from both full coordinates, not from the compressed bytes that the record
  // stores.
  return CopyBytes(Keccak256(U256ToHash(entry.Key.X), U256ToHash(entry.Key.Y)));
}

Status V4ID::Verify(const enr::Record& record, ByteView signature) const {
  // Loads the entry as plain bytes, since the check takes the compressed key as stored. The length
  // test below therefore has to turn away other forms.
  enr::Generic<Bytes> key = {.Key = std::string(Secp256k1::ENRKey())};
  CV_TRY(record.Load(key));
  if (key.Value.size() != secp256k1::CompressedPoint::size()) {
    return Error("invalid public key");
  }
  return crypto::VerifySignature(key.Value, SigningHash(record), signature) ? Status()
                                                                            : enr::ErrInvalidSig;
}

std::optional<Bytes> NullID::NodeAddr(const enr::Record& record) const {
  enr::Generic<decltype(ID::Value)> address = {.Key = "nulladdr"};
  return record.Load(address) ? CopyBytes(address.Value) : ID().Bytes();
}

const enr::SchemeMap& ValidSchemes() {
  static const enr::SchemeMap schemes(enr::SchemeMap::Schemes{{"v4", std::make_shared<V4ID>()}});
  return schemes;
}

const enr::SchemeMap& ValidSchemesForTesting() {
  static const enr::SchemeMap schemes({
      {"v4", std::make_shared<V4ID>()},
      {"null", std::make_shared<NullID>()},
  });
  return schemes;
}

Status SignV4(enr::Record& record, const crypto::PrivateKey& key) {
  // Work on a copy keeps the caller's record intact if signing fails. Both entries must be set
  // before hashing, because the signature covers them. For a signed record with sequence number 5,
  // the first `Set` drops the signature and moves to 6; the second finds no signature and leaves
  // 6.
  enr::Record next = record;
  next.Set(enr::ID("v4"));
  next.Set(Secp256k1{key.Public()});

  const crypto::Signature signature = CV_TRY(crypto::Sign(SigningHash(next), key));
  // The recovery byte is cut off, as the scheme stores just the first 64 bytes.
  CV_TRY(next.SetSig(V4ID(), ByteView(signature).first(crypto::RecoveryIDOffset)));
  record = std::move(next);
  return {};
}

}  // namespace cv::enode
