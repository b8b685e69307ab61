#pragma once

#include <chrono>

#include "base/json/writer.h"
#include "chain/rollup_cost.h"
#include "chain/tx_data.h"
#include "codec/rlp/encoder_buffer.h"
#include "codec/rlp/stream.h"

namespace cv::chain {

class Signer;
struct TransactionConditional;

inline constexpr FixedError ErrShortTypedTx{"typed transaction too short"};
inline constexpr FixedError ErrInvalidSig{"invalid transaction v, r, s values"};
inline constexpr FixedError ErrGasFeeCapTooLow{"fee cap less than base fee"};
inline constexpr FixedError ErrUnexpectedProtection{
    "transaction type does not supported EIP-155 protected signatures"};

/// All zero while a transaction is unsigned.
struct TxSignature {
  BigInt V;
  BigInt R;
  BigInt S;
};

/// A transaction of any kind. Its payload is immutable but for its sidecar. Copies are cheap: they
/// share the payload, what was computed from it, the conditional and the rejection, and threads may
/// use them at once.
///
/// Encoding and hashing fail only for a negative amount, which a decoded or signed transaction
/// never has. A decoder that fails leaves the transaction as it was.
class Transaction {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  /// An empty legacy transaction, for a decoder to replace.
  Transaction() : Transaction(LegacyTx()) {}
  explicit Transaction(TxData inner);

  const TxData& Inner() const;

  /// The payload if it is a `Kind`, or null.
  template <class Kind>
  const Kind* As() const {
    return std::get_if<Kind>(&Inner());
  }

  // A field that the kind lacks reads as zero, empty or absent.

  uint8_t Type() const;
  BigInt ChainId() const;
  uint64_t Nonce() const;
  uint64_t Gas() const;
  std::optional<Address> To() const;
  BigInt Value() const;
  const Bytes& Data() const;
  const chain::AccessList& AccessList() const;
  TxSignature RawSignatureValues() const;

  /// Whether the signature is valid on one chain alone.
  bool Protected() const;

  bool IsDepositTx() const { return Type() == DepositTxType; }
  bool IsSystemTx() const;
  cv::Hash SourceHash() const;
  std::optional<BigInt> Mint() const;

  /// The nonce, which a deposit has only if a node reported it in JSON.
  std::optional<uint64_t> EffectiveNonce() const;

  // Where a kind has one price, it is both caps; where it has caps, its price is the fee cap.

  BigInt GasPrice() const { return GasFeeCap(); }
  BigInt GasFeeCap() const;
  BigInt GasTipCap() const;

  /// The most that the sender can lose: all gas and blob gas at their caps, and the value.
  BigInt Cost() const;

  BigInt EffectiveGasPrice(const std::optional<BigInt>& base_fee) const;

  /// What the block's producer gets for each gas; negative if the fee cap is below the base fee.
  BigInt EffectiveGasTipValue(const std::optional<BigInt>& base_fee) const;

  /// The same, with `ErrGasFeeCapTooLow` in place of a negative tip.
  Result<BigInt> EffectiveGasTip(const std::optional<BigInt>& base_fee) const;

  // Each compares one price of this transaction with that of another, or with a number.
  auto GasFeeCapCmp(const Transaction& other) const { return GasFeeCap() <=> other.GasFeeCap(); }
  auto GasTipCapCmp(const Transaction& other) const { return GasTipCap() <=> other.GasTipCap(); }
  auto GasFeeCapIntCmp(const BigInt& other) const { return GasFeeCap() <=> other; }
  auto GasTipCapIntCmp(const BigInt& other) const { return GasTipCap() <=> other; }
  auto BlobGasFeeCapIntCmp(const BigInt& other) const { return BlobGasFeeCap() <=> other; }
  auto BlobGasFeeCapCmp(const Transaction& other) const {
    return BlobGasFeeCap() <=> other.BlobGasFeeCap();
  }
  auto EffectiveGasTipIntCmp(const BigInt& other, const std::optional<BigInt>& base_fee) const {
    return EffectiveGasTipValue(base_fee) <=> other;
  }
  auto EffectiveGasTipCmp(const Transaction& other, const std::optional<BigInt>& base_fee) const {
    return EffectiveGasTipIntCmp(other.EffectiveGasTipValue(base_fee), base_fee);
  }

  /// What the L1 data fee is computed from; empty for a deposit.
  chain::RollupCostData RollupCostData() const;

  uint64_t BlobGas() const;
  std::optional<BigInt> BlobGasFeeCap() const;
  const std::vector<cv::Hash>& BlobHashes() const;
  std::shared_ptr<const chain::BlobTxSidecar> BlobTxSidecar() const;

  /// Other kinds than blob transactions come back unchanged.
  Transaction WithBlobTxSidecar(std::shared_ptr<const chain::BlobTxSidecar> sidecar) const;
  Transaction WithoutBlobTxSidecar() const { return WithBlobTxSidecar(nullptr); }

  /// Replaces the sidecar of the payload that all copies share, and forgets the size and the cost
  /// data that depended on the old one; the hash and the sender don't. No other thread may use a
  /// copy meanwhile. Fails for other kinds.
  Status SetBlobTxSidecar(std::shared_ptr<const chain::BlobTxSidecar> sidecar);

  /// A new transaction with the signer's chain id and a signature of 65 bytes.
  Result<Transaction> WithSignature(const Signer& signer, ByteView signature) const;

  /// When the transaction was made or decoded.
  TimePoint Time() const { return time_; }
  void SetTime(TimePoint time) { time_ = time; }

  std::shared_ptr<const TransactionConditional> Conditional() const;
  void SetConditional(std::shared_ptr<const TransactionConditional> conditional);
  bool Rejected() const;
  void SetRejected();

  /// Leaves out the sidecar.
  Result<cv::Hash> Hash() const;

  /// The size of the binary form, sidecar included.
  Result<uint64_t> Size() const;

  /// The form that nodes are sent: the RLP of the payload, after a type byte unless it is legacy.
  Result<Bytes> MarshalBinary() const;
  Status UnmarshalBinary(ByteView input);

  /// The form inside blocks, where the binary form of a typed transaction is wrapped in a string.
  Status EncodeRLP(rlp::EncoderBuffer& out) const;
  Status DecodeRLP(rlp::Stream& stream);

  /// The object of JSON-RPC. Reading ignores the hash and the sidecar.
  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

 private:
  struct Shared;

  friend Result<Address> Sender(const std::shared_ptr<const Signer>& signer, const Transaction& tx);

  std::shared_ptr<Shared> shared_;
  TimePoint time_;
};

inline Transaction NewTx(TxData inner) { return Transaction(std::move(inner)); }

using Transactions = std::vector<Transaction>;

inline Result<Bytes> EncodeIndex(const Transactions& txs, size_t index) {
  return txs[index].MarshalBinary();
}

}  // namespace cv::chain
