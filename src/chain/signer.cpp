/*
 * Computes signing digests, recovers senders and turns raw signatures into V, R and S under each
 * generation of rules. One class serves them all: an ordered enum decides which types it accepts,
 * what it hashes and how it reads V, and the factories only pick a generation and a chain id.
 * Signing runs from Hash through the key to WithSignature, while the free Sender goes from the
 * stored V, R and S through Recover to an address that it caches on the transaction. Both ways
 * must use the same digest and offset, as a digest that differs in one field can recover another
 * address instead of failing.
 */
#include "chain/signer.h"

#include "chain/config.h"
#include "chain/rlp_hash.h"
#include "chain/transaction_shared.h"
#include "crypto/signature.h"

namespace cv::chain {
namespace {

// Has compares positions, so the order must stay oldest first.
enum class Generation { kFrontier, kHomestead, kEIP155, kEIP2930, kLondon, kCancun };

// What a legacy V adds to the recovery id, without and with a chain id.
constexpr uint8_t kUnprotectedOffset = 27;
constexpr uint8_t kProtectedOffset = 35;

Generation FirstToAccept(uint8_t type) {
  switch (type) {
    case LegacyTxType:
      return Generation::kFrontier;
    case AccessListTxType:
      return Generation::kEIP2930;
    case BlobTxType:
      return Generation::kCancun;
    // Dynamic fee transactions and deposits both land here.
    default:
      return Generation::kLondon;
  }
}

/// The digest of the six fields of a legacy transaction and whatever follows them.
Result<Hash> LegacyDigest(const Transaction& tx, const auto&... more) {
  // The tuple holds references, even to temporaries, so it must be consumed within this one
  // expression.
  return RLPHash(std::forward_as_tuple(tx.Nonce(), tx.GasPrice(), tx.Gas(), tx.To(), tx.Value(),
                                       tx.Data(), more...));
}

Result<Hash> DynamicFeeDigest(const BigInt& chain_id, const Transaction& tx, const auto&... more) {
  return PrefixedRLPHash(
      tx.Type(),
      std::forward_as_tuple(chain_id, tx.Nonce(), tx.GasTipCap(), tx.GasFeeCap(), tx.Gas(), tx.To(),
                            tx.Value(), tx.Data(), tx.AccessList(), more...));
}

Result<Hash> TypedDigest(const BigInt& chain_id, const Transaction& tx) {
  switch (tx.Type()) {
    case AccessListTxType:
      return PrefixedRLPHash(
          tx.Type(), std::forward_as_tuple(chain_id, tx.Nonce(), tx.GasPrice(), tx.Gas(), tx.To(),
                                           tx.Value(), tx.Data(), tx.AccessList()));
    case DynamicFeeTxType:
      return DynamicFeeDigest(chain_id, tx);
    case BlobTxType:
      // The two blob fields follow the dynamic fee fields in the digest, in this order.
      return DynamicFeeDigest(chain_id, tx, tx.BlobGasFeeCap(), tx.BlobHashes());
    default:
      return Error("deposits cannot be signed and do not have a signing hash");
  }
}

/// The sender of `tx`, whose V is `offset` more than the recovery id.
Result<Address> Recover(const Hash& digest, const Transaction& tx, const BigInt& offset,
                        bool low_s) {
  const auto [v, r, s] = tx.RawSignatureValues();
  const BigInt id = v - offset;
  // The id is compared before it is narrowed to 64 bits, as a huge V could otherwise be cut down
  // to a valid id. For a protected legacy transaction on chain 1 the offset is 37, so V 37 gives
  // id 0 and V 38 gives id 1.
  if ((id != 0 && id != 1) || !crypto::ValidateSignatureValues(id.Uint64(), r, s, low_s)) {
    return ErrInvalidSig;
  }

  crypto::Signature signature;
  r.WrapToU256().Store(signature.data());
  s.WrapToU256().Store(signature.data() + 32);
  signature[crypto::RecoveryIDOffset] = id.Uint64();
  return crypto::PubkeyToAddress(CV_TRY(crypto::Ecrecover(digest, signature)));
}

class ProtocolSigner final : public Signer {
 public:
  ProtocolSigner(Generation generation, BigInt chain_id)
      : generation_(generation), chain_id_(std::move(chain_id)) {}

  std::optional<BigInt> ChainID() const override {
    return Has(Generation::kEIP155) ? std::optional(chain_id_) : std::nullopt;
  }

  // Signers of different generations are unequal even where they would recover the same sender,
  // which costs the free Sender a fresh recovery.
  bool Equal(const Signer& other) const override {
    const auto* same = dynamic_cast<const ProtocolSigner*>(&other);
    return same != nullptr && same->generation_ == generation_ && same->chain_id_ == chain_id_;
  }

  Result<cv::Hash> Hash(const Transaction& tx) const override {
    if (!Has(Generation::kEIP155)) {
      return LegacyDigest(tx);
    }
    // Before EIP-2930 the type is not looked at. The chain id and two zeros after the six fields
    // tie the signature to one chain.
    if (!Has(Generation::kEIP2930) || tx.Type() == LegacyTxType) {
      return LegacyDigest(tx, chain_id_, 0U, 0U);
    }
    // A type that this generation refuses gives the zero hash without an error. Sender and
    // SignatureValues test Accepts themselves and do return one.
    return Accepts(tx) ? TypedDigest(chain_id_, tx) : cv::Hash();
  }

  Result<Address> Sender(const Transaction& tx) const override {
    if (!Accepts(tx)) {
      return ErrTxTypeNotSupported;
    }
    // A deposit carries its sender as a field, so it must leave before the recovery below.
    if (const auto* deposit = tx.As<DepositTx>()) {
      return deposit->From;
    }
    // Rules before EIP-155 read any V with the offset 27, so a Homestead signer turns V 37 into id
    // 10 and refuses it. Later rules still take unprotected transactions, with the low S check on.
    if (!Has(Generation::kEIP155) || !tx.Protected()) {
      return Recover(CV_TRY(LegacyDigest(tx)), tx, kUnprotectedOffset, Has(Generation::kHomestead));
    }

    CV_TRY(CheckChainId(tx));
    // The V of a typed transaction is the recovery id itself.
    const BigInt offset = tx.Type() == LegacyTxType ? ProtectedOffset() : 0;
    return Recover(CV_TRY(Hash(tx)), tx, offset, true);
  }

  Result<TxSignature> SignatureValues(const Transaction& tx, ByteView signature) const override {
    if (!Accepts(tx)) {
      return ErrTxTypeNotSupported;
    }
    if (tx.IsDepositTx()) {
      return ErrDepositSignature;
    }

    // A zero chain id counts as not filled in and passes here. Sender makes no such exception and
    // compares it like any other.
    if (tx.Type() != LegacyTxType && !tx.ChainId().IsZero()) {
      CV_TRY(CheckChainId(tx));
    }
    // Keeps the index and the two slices below within bounds.
    if (signature.size() != crypto::SignatureLength) {
      return Errorf("wrong size for signature: got {}, want {}", signature.size(),
                    crypto::SignatureLength);
    }

    const uint8_t id = signature[crypto::RecoveryIDOffset];
    BigInt v = id;
    // A typed transaction stores the id unchanged. A legacy one gets 27 or 28 for chain id 0, and
    // on chain 1 an id of 1 gives 2 + 36 = 38.
    if (tx.Type() == LegacyTxType) {
      // EIP-155 adds 35 to the id within a byte, which wraps only for ids that no key signs with.
      v = chain_id_.IsZero() ? v + kUnprotectedOffset
                             : chain_id_ * 2 + static_cast<uint8_t>(kProtectedOffset + id);
    }
    return TxSignature{.V = std::move(v),
                       .R = BigInt::FromBytes(signature.first(32)),
                       .S = BigInt::FromBytes(signature.subspan(32, 32))};
  }

 private:
  bool Has(Generation generation) const { return generation_ >= generation; }
  bool Accepts(const Transaction& tx) const { return Has(FirstToAccept(tx.Type())); }
  BigInt ProtectedOffset() const { return chain_id_ * 2 + kProtectedOffset; }

  Status CheckChainId(const Transaction& tx) const {
    if (tx.ChainId() != chain_id_) {
      return Errorf("{}: have {} want {}", ErrInvalidChainId, tx.ChainId(), chain_id_);
    }
    return {};
  }

  Generation generation_;
  BigInt chain_id_;  ///< Zero before EIP-155.
};

SignerPtr NewSigner(Generation generation, const BigInt& chain_id = 0) {
  return std::make_shared<ProtocolSigner>(generation, chain_id);
}

}  // namespace

SignerPtr FrontierSigner() { return NewSigner(Generation::kFrontier); }
SignerPtr HomesteadSigner() { return NewSigner(Generation::kHomestead); }
SignerPtr NewEIP155Signer(const BigInt& id) { return NewSigner(Generation::kEIP155, id); }
SignerPtr NewEIP2930Signer(const BigInt& id) { return NewSigner(Generation::kEIP2930, id); }
SignerPtr NewLondonSigner(const BigInt& id) { return NewSigner(Generation::kLondon, id); }
SignerPtr NewCancunSigner(const BigInt& id) { return NewSigner(Generation::kCancun, id); }

SignerPtr LatestSignerForChainID(const std::optional<BigInt>& chain_id) {
  return chain_id ? NewCancunSigner(*chain_id) : HomesteadSigner();
}

SignerPtr MakeSigner(const ChainConfig& config, const BigInt& block_number, uint64_t block_time) {
  const BigInt chain_id = config.ChainID.value_or(0);
  // The newest rules are tested first, since the first match wins. A Corvane chain in Cancun falls
  // through to London, whose signer refuses blobs.
  if (config.IsCancun(block_number, block_time) && !config.IsCorvane()) {
    return NewCancunSigner(chain_id);
  }
  if (config.IsLondon(block_number)) {
    return NewLondonSigner(chain_id);
  }
  if (config.IsBerlin(block_number)) {
    return NewEIP2930Signer(chain_id);
  }
  if (config.IsEIP155(block_number)) {
    return NewEIP155Signer(chain_id);
  }
  return config.IsHomestead(block_number) ? HomesteadSigner() : FrontierSigner();
}

Result<Transaction> SignTx(const Transaction& tx, const SignerPtr& signer,
                           const crypto::PrivateKey& key) {
  // Must come before hashing, because a signer older than EIP-2930 would hash a deposit as a
  // legacy transaction without an error.
  if (tx.IsDepositTx()) {
    return ErrDepositSignature;
  }
  const Hash digest = CV_TRY(signer->Hash(tx));
  return tx.WithSignature(*signer, CV_TRY(crypto::Sign(digest, key)));
}

Result<Address> Sender(const SignerPtr& signer, const Transaction& tx) {
  if (const auto known = tx.shared_->Sender.Load(); known && known->By->Equal(*signer)) {
    return known->From;
  }
  // A failed recovery returns here and caches nothing. A success replaces what an unequal signer
  // left.
  const Address from = CV_TRY(signer->Sender(tx));
  tx.shared_->Sender.Store({{signer, from}});
  return from;
}

}  // namespace cv::chain
