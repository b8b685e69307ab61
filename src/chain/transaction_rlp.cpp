#include "chain/envelope.h"
#include "chain/rlp_hash.h"
#include "chain/transaction_shared.h"
#include "codec/rlp/decode.h"

namespace cv::chain {
namespace {

/// How a blob transaction travels between nodes.
struct BlobTxWithBlobs : BlobTxSidecar {
  chain::BlobTx BlobTx;
};

CV_RECORD(BlobTxWithBlobs, CV_FIELD(BlobTx), CV_GROUP(BlobTxSidecar));

Result<Bytes> EncodeWithoutSidecar(const TxData& inner) {
  const auto encode = []<class Kind>(const Kind& tx) {
    return Kind::kType == LegacyTxType ? rlp::EncodeToBytes(tx) : PrefixedRLP(Kind::kType, tx);
  };
  return std::visit(encode, inner);
}

template <class Kind>
Result<TxData> DecodeAs(ByteView payload) {
  return TxData(CV_TRY(rlp::DecodeBytes<Kind>(payload)));
}

Result<TxData> DecodeBlobTx(ByteView payload) {
  const rlp::Piece outer = CV_TRY(rlp::SplitList(payload));
  if (CV_TRY(rlp::Split(outer.Content)).Kind != rlp::Kind::List) {
    return DecodeAs<BlobTx>(payload);
  }

  BlobTxWithBlobs whole = CV_TRY(rlp::DecodeBytes<BlobTxWithBlobs>(payload));
  BlobTx tx = std::move(whole.BlobTx);
  tx.Sidecar = std::make_shared<const BlobTxSidecar>(std::move(whole));
  return TxData(std::move(tx));
}

Result<TxData> DecodeDepositTx(ByteView payload) {
  DepositTx tx = CV_TRY(rlp::DecodeBytes<DepositTx>(payload));
  if (tx.Mint && tx.Mint->IsZero()) {
    tx.Mint.reset();
  }
  return TxData(std::move(tx));
}

Result<TxData> DecodeTyped(ByteView input) {
  if (input.size() < 2) {
    return ErrShortTypedTx;
  }
  const ByteView payload = input.subspan(1);
  switch (input[0]) {
    case AccessListTxType:
      return DecodeAs<AccessListTx>(payload);
    case DynamicFeeTxType:
      return DecodeAs<DynamicFeeTx>(payload);
    case BlobTxType:
      return DecodeBlobTx(payload);
    case DepositTxType:
      return DecodeDepositTx(payload);
    default:
      return ErrTxTypeNotSupported;
  }
}

}  // namespace

Result<Hash> Transaction::Hash() const {
  return shared_->Hash.LoadOr(
      [&]() -> Result<cv::Hash> { return Keccak256(CV_TRY(EncodeWithoutSidecar(Inner()))); });
}

Result<uint64_t> Transaction::Size() const {
  return shared_->Size.LoadOr([&]() -> Result<uint64_t> {
    const auto sidecar = BlobTxSidecar();
    const uint64_t size = CV_TRY(EncodeWithoutSidecar(Inner())).size();
    return size + (sidecar ? rlp::ListSize(sidecar->EncodedSize()) : 0);
  });
}

Result<Bytes> Transaction::MarshalBinary() const {
  if (const auto sidecar = BlobTxSidecar()) {
    return PrefixedRLP(
        BlobTxType, std::tie(*As<BlobTx>(), sidecar->Blobs, sidecar->Commitments, sidecar->Proofs));
  }
  return EncodeWithoutSidecar(Inner());
}

Status Transaction::UnmarshalBinary(ByteView input) {
  *this = Transaction(CV_TRY(IsLegacyForm(input) ? DecodeAs<LegacyTx>(input) : DecodeTyped(input)));
  shared_->Size.Store(input.size());
  return {};
}

Status Transaction::EncodeRLP(rlp::EncoderBuffer& out) const {
  WriteEnvelope(out, Type() == LegacyTxType, CV_TRY(MarshalBinary()));
  return {};
}

Status Transaction::DecodeRLP(rlp::Stream& stream) {
  if (CV_TRY(NextIsLegacy(stream))) {
    return UnmarshalBinary(CV_TRY(stream.Raw()));
  }
  const Bytes typed = CV_TRY(stream.Bytes());
  *this = Transaction(CV_TRY(DecodeTyped(typed)));
  shared_->Size.Store(typed.size());
  return {};
}

}  // namespace cv::chain
