/*
 * Encodes accounts in full and slim form through one hand-written RLP routine, and decodes the
 * slim form back. The two encodings differ only in the root and code hash handed to that routine,
 * where Slim swaps an empty hash for an empty string.
 */
#include "chain/state_account.h"

#include "codec/rlp/decode.h"

namespace cv::chain {
namespace {

/// Sizes the output first, so that each of a commit's many accounts costs one allocation.
Bytes EncodeAccount(const StateAccount& account, ByteView root, ByteView code_hash) {
  const auto word = account.Balance.Bytes32();
  // RLP integers have no leading zeros: a balance of 256 keeps two bytes, and zero keeps none.
  const ByteView balance = ByteView(word).last(account.Balance.ByteLen());
  const size_t size = rlp::IntSize(account.Nonce) + rlp::BytesSize(balance) + rlp::BytesSize(root) +
                      rlp::BytesSize(code_hash);

  Bytes encoded;
  encoded.reserve(rlp::ListSize(size));
  // The head goes in before the fields, so `size` must equal exactly what the appends below add.
  encoded.resize(rlp::HeadSize(size));
  rlp::PutHead(encoded.data(), rlp::kListTag, size);
  rlp::AppendUint64(encoded, account.Nonce);
  for (const ByteView field : {balance, root, code_hash}) {
    rlp::AppendBytes(encoded, field);
  }
  return encoded;
}

// The view points into `hash`, which must outlive it.
ByteView Slim(const Hash& hash, const Hash& empty) { return hash == empty ? ByteView() : hash; }

}  // namespace

Bytes AccountRLP(const StateAccount& account) {
  return EncodeAccount(account, account.Root, account.CodeHash);
}

Bytes SlimAccountRLP(const StateAccount& account) {
  return EncodeAccount(account, Slim(account.Root, EmptyRootHash),
                       Slim(account.CodeHash, EmptyCodeHash));
}

Result<StateAccount> FullAccount(ByteView slim_rlp) {
  const auto slim = CV_TRY(rlp::DecodeBytes<SlimAccount>(slim_rlp));
  return StateAccount{
      .Nonce = slim.Nonce,
      .Balance = slim.Balance,
      .Root = slim.Root.empty() ? EmptyRootHash : BytesToHash(slim.Root),
      .CodeHash = slim.CodeHash.empty() ? EmptyCodeHash : BytesToHash(slim.CodeHash),
  };
}

Result<Bytes> FullAccountRLP(ByteView slim_rlp) {
  return AccountRLP(CV_TRY(FullAccount(slim_rlp)));
}

}  // namespace cv::chain
