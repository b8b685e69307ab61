#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/transaction_shared.h"
#include "crypto/signature.h"

namespace cv::chain {
namespace {

/// The keys of all kinds together. Which of them are needed depends on the type.
struct TxJSON {
  uint64_t Type = LegacyTxType;
  std::optional<BigInt> ChainID;
  std::optional<uint64_t> Nonce;
  std::optional<Address> To;
  std::optional<uint64_t> Gas;
  std::optional<BigInt> GasPrice;
  std::optional<BigInt> MaxPriorityFeePerGas;
  std::optional<BigInt> MaxFeePerGas;
  std::optional<BigInt> MaxFeePerBlobGas;
  std::optional<BigInt> Value;
  std::optional<Bytes> Input;
  std::optional<chain::AccessList> AccessList;
  std::optional<std::vector<Hash>> BlobVersionedHashes;
  std::optional<BigInt> V;
  std::optional<BigInt> R;
  std::optional<BigInt> S;
  std::optional<BigInt> YParity;  ///< Any size, so that a large one is refused by its value.
  std::optional<Hash> SourceHash;
  std::optional<Address> From;
  std::optional<BigInt> Mint;
  std::optional<bool> IsSystemTx;
};

CV_RECORD(TxJSON, CV_CAMEL_FIELD(Type).As<HexForm>(),
          CV_FIELD(ChainID, "chainId").As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(Nonce).As<HexForm>(), CV_CAMEL_FIELD(To),
          CV_CAMEL_FIELD(Gas).As<HexForm>(), CV_CAMEL_FIELD(GasPrice).As<HexForm>(),
          CV_CAMEL_FIELD(MaxPriorityFeePerGas).As<HexForm>(),
          CV_CAMEL_FIELD(MaxFeePerGas).As<HexForm>(),
          CV_CAMEL_FIELD(MaxFeePerBlobGas).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(Value).As<HexForm>(), CV_CAMEL_FIELD(Input),
          CV_CAMEL_FIELD(AccessList).OmitEmpty(), CV_CAMEL_FIELD(BlobVersionedHashes).OmitEmpty(),
          CV_CAMEL_FIELD(V).As<HexForm>(), CV_CAMEL_FIELD(R).As<HexForm>(),
          CV_CAMEL_FIELD(S).As<HexForm>(), CV_CAMEL_FIELD(YParity).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(SourceHash).OmitEmpty(), CV_CAMEL_FIELD(From).OmitEmpty(),
          CV_CAMEL_FIELD(Mint).As<HexForm>().OmitEmpty(), CV_CAMEL_FIELD(IsSystemTx).OmitEmpty());

TxJSON ToJSON(const Transaction& tx) {
  TxJSON out{.Type = tx.Type(),
             .Nonce = tx.EffectiveNonce(),
             .To = tx.To(),
             .Gas = tx.Gas(),
             .MaxFeePerBlobGas = tx.BlobGasFeeCap(),
             .Value = tx.Value(),
             .Input = tx.Data(),
             .Mint = tx.Mint()};
  if (const auto* deposit = tx.As<DepositTx>()) {
    out.SourceHash = deposit->SourceHash;
    out.From = deposit->From;
    out.IsSystemTx = deposit->IsSystemTransaction;
    return out;
  }

  const TxSignature signature = tx.RawSignatureValues();
  out.V = signature.V;
  out.R = signature.R;
  out.S = signature.S;
  if (tx.Protected()) {
    out.ChainID = tx.ChainId();
  }
  if (tx.Type() != LegacyTxType) {
    out.AccessList = tx.AccessList();
    out.YParity = BigInt(signature.V.Uint64());
  }
  if (tx.Type() < DynamicFeeTxType) {
    out.GasPrice = tx.GasPrice();
  } else {
    out.MaxPriorityFeePerGas = tx.GasTipCap();
    out.MaxFeePerGas = tx.GasFeeCap();
  }
  if (!tx.BlobHashes().empty()) {
    out.BlobVersionedHashes = tx.BlobHashes();
  }
  return out;
}

constexpr std::string_view kInTransaction = "in transaction";
constexpr std::string_view kForTxData = "for txdata";

template <class T>
Status Require(T& out, const std::optional<T>& field, std::string_view key,
               std::string_view where = kInTransaction) {
  if (!field) {
    return Errorf("missing required field '{}' {}", key, where);
  }
  out = *field;
  return {};
}

/// Nothing is cut off, since a quantity in JSON has at most 256 bits.
Status Require(U256& out, const std::optional<BigInt>& field, std::string_view key,
               std::string_view where = kInTransaction) {
  BigInt value;
  CV_TRY(Require(value, field, key, where));
  out = value.WrapToU256();
  return {};
}

Result<BigInt> YParityValue(const TxJSON& in) {
  if (!in.YParity) {
    if (!in.V) {
      return Error("missing 'yParity' or 'v' field in transaction");
    }
    return *in.V;
  }
  if (*in.YParity > 1) {
    return Error("'yParity' field must be 0 or 1");
  }
  if (in.V && *in.V != *in.YParity) {
    return Error("'v' and 'yParity' fields do not match");
  }
  return *in.YParity;
}

/// Passes an unsigned transaction, and a high S, which was valid before Homestead.
Status SanityCheckSignature(const TxSignature& signature, bool maybe_protected) {
  const auto& [v, r, s] = signature;
  if (v.IsZero() && r.IsZero() && s.IsZero()) {
    return {};
  }
  if (IsProtectedV(v) && !maybe_protected) {
    return ErrUnexpectedProtection;
  }

  uint64_t offset = maybe_protected ? 27 : 0;
  if (IsProtectedV(v)) {
    offset = 35 + 2 * DeriveChainId(v).Uint64();
  }
  const auto recovery_id = static_cast<uint8_t>(v.Uint64() - offset);
  return crypto::ValidateSignatureValues(recovery_id, r, s, false) ? Status() : ErrInvalidSig;
}

/// The order of the steps decides which of several missing keys is reported.
template <class Kind>
Result<TxData> ReadSigned(const TxJSON& in) {
  constexpr bool kTyped = Kind::kType != LegacyTxType;
  constexpr bool kBlob = Kind::kType == BlobTxType;
  Kind tx;

  if constexpr (kTyped) {
    CV_TRY(Require(tx.ChainID, in.ChainID, "chainId"));
    tx.AccessList = in.AccessList.value_or(AccessList());
  }
  CV_TRY(Require(tx.Nonce, in.Nonce, "nonce"));
  if constexpr (kBlob) {
    CV_TRY(Require(tx.To, in.To, "to"));
  } else {
    tx.To = in.To;
  }

  if constexpr (Kind::kType < DynamicFeeTxType) {
    CV_TRY(Require(tx.Gas, in.Gas, "gas"));
    CV_TRY(Require(tx.GasPrice, in.GasPrice, "gasPrice"));
  } else {
    CV_TRY(Require(tx.Gas, in.Gas, "gas", kForTxData));
    CV_TRY(Require(tx.GasTipCap, in.MaxPriorityFeePerGas, "maxPriorityFeePerGas", kForTxData));
    CV_TRY(Require(tx.GasFeeCap, in.MaxFeePerGas, "maxFeePerGas", kForTxData));
  }
  if constexpr (kBlob) {
    CV_TRY(Require(tx.BlobFeeCap, in.MaxFeePerBlobGas, "maxFeePerBlobGas", kForTxData));
  }

  CV_TRY(Require(tx.Value, in.Value, "value"));
  CV_TRY(Require(tx.Data, in.Input, "input"));
  if constexpr (kBlob) {
    CV_TRY(Require(tx.BlobHashes, in.BlobVersionedHashes, "blobVersionedHashes"));
  }

  CV_TRY(Require(tx.R, in.R, "r"));
  CV_TRY(Require(tx.S, in.S, "s"));
  const std::optional<BigInt> v = kTyped ? CV_TRY(YParityValue(in)) : in.V;
  CV_TRY(Require(tx.V, v, "v"));
  CV_TRY(SanityCheckSignature({*v, *in.R, *in.S}, !kTyped));
  return TxData(std::move(tx));
}

Result<TxData> ReadDeposit(const TxJSON& in) {
  const auto is_set = [](const std::optional<BigInt>& field) { return field && !field->IsZero(); };
  if (in.AccessList || in.MaxFeePerGas || in.MaxPriorityFeePerGas) {
    return Error("unexpected field(s) in deposit transaction");
  }
  if (is_set(in.GasPrice)) {
    return Error("deposit transaction GasPrice must be 0");
  }
  if (is_set(in.V) || is_set(in.R) || is_set(in.S)) {
    return Error("deposit transaction signature must be 0 or unset");
  }

  DepositTx tx{.To = in.To, .Mint = in.Mint, .IsSystemTransaction = in.IsSystemTx.value_or(false)};
  CV_TRY(Require(tx.Gas, in.Gas, "gas", kForTxData));
  CV_TRY(Require(tx.Value, in.Value, "value"));
  CV_TRY(Require(tx.Data, in.Input, "input"));
  CV_TRY(Require(tx.From, in.From, "from"));
  CV_TRY(Require(tx.SourceHash, in.SourceHash, "sourceHash"));
  return TxData(std::move(tx));
}

Result<TxData> FromJSON(const TxJSON& in) {
  switch (in.Type) {
    case LegacyTxType:
      return ReadSigned<LegacyTx>(in);
    case AccessListTxType:
      return ReadSigned<AccessListTx>(in);
    case DynamicFeeTxType:
      return ReadSigned<DynamicFeeTx>(in);
    case BlobTxType:
      return ReadSigned<BlobTx>(in);
    case DepositTxType:
      return ReadDeposit(in);
    default:
      return ErrTxTypeNotSupported;
  }
}

}  // namespace

void Transaction::MarshalJSON(json::Writer& writer) const {
  const Result<cv::Hash> hash = Hash();
  if (!hash) {
    writer.Fail(hash.error());
    return;
  }

  writer.BeginObject();
  json::EncodeFields(writer, ToJSON(*this));
  if (const auto sidecar = BlobTxSidecar()) {
    json::EncodeFields(writer, *sidecar);
  }
  writer.Key("hash").WriteHex(*hash);
  writer.EndObject();
}

Status Transaction::UnmarshalJSON(const json::Value& value) {
  const TxJSON in = CV_TRY(json::Decode<TxJSON>(value));
  *this = Transaction(CV_TRY(FromJSON(in)));
  if (IsDepositTx()) {
    shared_->DepositNonce = in.Nonce;
  }
  return {};
}

}  // namespace cv::chain
