#include "chain/transaction.h"

#include "chain/params.h"
#include "chain/signer.h"
#include "chain/transaction_shared.h"

namespace cv::chain {
namespace {

/// What `read` gives for the payload, or zero for a kind that it doesn't accept.
template <class T>
T FieldOrZero(const TxData& inner, const auto& read) {
  const auto visit = [&](const auto& tx) {
    if constexpr (std::invocable<decltype(read), decltype(tx)>) {
      return T(read(tx));
    } else {
      return T();
    }
  };
  return std::visit(visit, inner);
}

void Assign(BigInt& field, const BigInt& value) { field = value; }
void Assign(U256& field, const BigInt& value) { field = value.WrapToU256(); }

template <class Kind>
void SetSignatureValues(Kind& tx, const BigInt& chain_id, const TxSignature& signature) {
  if constexpr (requires { tx.ChainID; }) {
    Assign(tx.ChainID, chain_id);
  }
  if constexpr (requires { tx.V; }) {
    Assign(tx.V, signature.V);
    Assign(tx.R, signature.R);
    Assign(tx.S, signature.S);
  }
}

}  // namespace

Transaction::Transaction(TxData inner)
    : shared_(std::make_shared<Shared>()), time_(std::chrono::system_clock::now()) {
  shared_->Inner = std::move(inner);
}

const TxData& Transaction::Inner() const { return shared_->Inner; }

uint8_t Transaction::Type() const {
  return std::visit([]<class Kind>(const Kind&) { return Kind::kType; }, Inner());
}

BigInt Transaction::ChainId() const {
  if (const auto* legacy = As<LegacyTx>()) {
    return DeriveChainId(legacy->V);
  }
  return FieldOrZero<BigInt>(Inner(), [](auto& tx) -> decltype(tx.ChainID) { return tx.ChainID; });
}

uint64_t Transaction::Nonce() const {
  return FieldOrZero<uint64_t>(Inner(), [](auto& tx) -> decltype(tx.Nonce) { return tx.Nonce; });
}

uint64_t Transaction::Gas() const {
  return std::visit([](const auto& tx) { return tx.Gas; }, Inner());
}

std::optional<Address> Transaction::To() const {
  return std::visit([](const auto& tx) -> std::optional<Address> { return tx.To; }, Inner());
}

BigInt Transaction::Value() const {
  return std::visit([](const auto& tx) { return BigInt(tx.Value); }, Inner());
}

const Bytes& Transaction::Data() const {
  return std::visit([](const auto& tx) -> const Bytes& { return tx.Data; }, Inner());
}

const AccessList& Transaction::AccessList() const {
  static const chain::AccessList none;
  const auto* list = FieldOrZero<const chain::AccessList*>(
      Inner(), [](auto& tx) -> decltype(&tx.AccessList) { return &tx.AccessList; });
  return list != nullptr ? *list : none;
}

TxSignature Transaction::RawSignatureValues() const {
  const auto read = [](const auto& tx) -> TxSignature {
    if constexpr (requires { tx.V; }) {
      return {BigInt(tx.V), BigInt(tx.R), BigInt(tx.S)};
    } else {
      return {};
    }
  };
  return std::visit(read, Inner());
}

bool Transaction::Protected() const {
  const auto* legacy = As<LegacyTx>();
  return legacy == nullptr || IsProtectedV(legacy->V);
}

bool Transaction::IsSystemTx() const {
  return IsDepositTx() && As<DepositTx>()->IsSystemTransaction;
}

Hash Transaction::SourceHash() const {
  return IsDepositTx() ? As<DepositTx>()->SourceHash : cv::Hash();
}

std::optional<BigInt> Transaction::Mint() const {
  return IsDepositTx() ? As<DepositTx>()->Mint : std::nullopt;
}

std::optional<uint64_t> Transaction::EffectiveNonce() const {
  return IsDepositTx() ? shared_->DepositNonce : Nonce();
}

uint64_t Transaction::BlobGas() const { return BlobTxBlobGasPerBlob * BlobHashes().size(); }

std::optional<BigInt> Transaction::BlobGasFeeCap() const {
  const auto* blob = As<BlobTx>();
  return blob != nullptr ? std::optional(BigInt(blob->BlobFeeCap)) : std::nullopt;
}

const std::vector<Hash>& Transaction::BlobHashes() const {
  static const std::vector<cv::Hash> none;
  const auto* blob = As<BlobTx>();
  return blob != nullptr ? blob->BlobHashes : none;
}

std::shared_ptr<const BlobTxSidecar> Transaction::BlobTxSidecar() const {
  const auto* blob = As<BlobTx>();
  return blob != nullptr ? blob->Sidecar : nullptr;
}

Transaction Transaction::WithBlobTxSidecar(
    std::shared_ptr<const chain::BlobTxSidecar> sidecar) const {
  if (Type() != BlobTxType) {
    return *this;
  }
  BlobTx blob = *As<BlobTx>();
  blob.Sidecar = std::move(sidecar);

  Transaction changed(std::move(blob));
  changed.time_ = time_;
  changed.shared_->Hash.Store(shared_->Hash.Load());
  changed.shared_->Sender.Store(shared_->Sender.Load());
  return changed;
}

Status Transaction::SetBlobTxSidecar(std::shared_ptr<const chain::BlobTxSidecar> sidecar) {
  if (Type() != BlobTxType) {
    return Errorf("not a blob tx, type = {}", Type());
  }
  std::get<BlobTx>(shared_->Inner).Sidecar = std::move(sidecar);
  shared_->Size.Store(std::nullopt);
  shared_->CostData.Store(std::nullopt);
  return {};
}

Result<Transaction> Transaction::WithSignature(const Signer& signer, ByteView signature) const {
  const TxSignature values = CV_TRY(signer.SignatureValues(*this, signature));
  const BigInt chain_id = signer.ChainID().value_or(0);

  TxData inner = Inner();
  std::visit([&](auto& tx) { SetSignatureValues(tx, chain_id, values); }, inner);
  Transaction signed_tx(std::move(inner));
  signed_tx.time_ = time_;
  return signed_tx;
}

std::shared_ptr<const TransactionConditional> Transaction::Conditional() const {
  return shared_->Conditional.Load().value_or(nullptr);
}

void Transaction::SetConditional(std::shared_ptr<const TransactionConditional> conditional) {
  shared_->Conditional.Store(std::move(conditional));
}

bool Transaction::Rejected() const { return shared_->Rejected; }

void Transaction::SetRejected() { shared_->Rejected = true; }

}  // namespace cv::chain
