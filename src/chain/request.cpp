/*
 * Encodes and decodes deposit requests, in binary as a type byte followed by an RLP list, and in
 * JSON through an intermediate struct. The stream methods wrap that binary form in an RLP string
 * and unwrap it again. In JSON the byte fields are first read at any length, so that a wrong one
 * can be reported under its key.
 */
#include "chain/request.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/envelope.h"
#include "chain/rlp_hash.h"
#include "codec/rlp/decode.h"

namespace cv::chain {
namespace {

/// A deposit as a document gives it, before the lengths are checked.
struct DepositJSON {
  Bytes PublicKey;
  Bytes WithdrawalCredentials;
  uint64_t Amount = 0;
  Bytes Signature;
  uint64_t Index = 0;
};

CV_RECORD(DepositJSON, CV_FIELD(PublicKey, "pubkey").SkipNull(),
          CV_CAMEL_FIELD(WithdrawalCredentials).SkipNull(),
          CV_CAMEL_FIELD(Amount).As<HexForm>().SkipNull(), CV_CAMEL_FIELD(Signature).SkipNull(),
          CV_CAMEL_FIELD(Index).As<HexForm>().SkipNull());

DepositJSON ToJSON(const Deposit& deposit) {
  return {CopyBytes(deposit.PublicKey), CopyBytes(deposit.WithdrawalCredentials), deposit.Amount,
          CopyBytes(deposit.Signature), deposit.Index};
}

// Too long is refused as well as too short: a public key of 47 or 49 bytes fails with "need 48
// items". Nothing is copied in that case.
Status CopyExactly(ByteSpan out, ByteView bytes, std::string_view key) {
  if (bytes.size() != out.size()) {
    return Errorf("field '{}' has wrong length, need {} items", key, out.size());
  }
  std::ranges::copy(bytes, out.begin());
  return {};
}

}  // namespace

// The order here is the order of the items in the RLP list, so moving an entry changes the
// encoding.
CV_RECORD(Deposit, CV_FIELD(PublicKey), CV_FIELD(WithdrawalCredentials), CV_FIELD(Amount),
          CV_FIELD(Signature), CV_FIELD(Index));

void Deposit::MarshalJSON(json::Writer& writer) const { json::Encode(writer, ToJSON(*this)); }

Status Deposit::UnmarshalJSON(const json::Value& value) {
  // Starts from the present values, so a field that is null or missing keeps its value and still
  // passes the length checks below.
  DepositJSON in = ToJSON(*this);
  CV_TRY(json::DecodeInto(value, in));

  // The fields are replaced one by one, so a signature of the wrong length leaves the new key,
  // credentials and amount in place.
  CV_TRY(CopyExactly(PublicKey, in.PublicKey, "pubkey"));
  CV_TRY(CopyExactly(WithdrawalCredentials, in.WithdrawalCredentials, "withdrawalCredentials"));
  Amount = in.Amount;
  CV_TRY(CopyExactly(Signature, in.Signature, "signature"));
  Index = in.Index;
  return {};
}

Result<Bytes> Request::MarshalBinary() const { return PrefixedRLP(Type(), Inner); }

Status Request::UnmarshalBinary(ByteView input) {
  if (input.size() < 2) {
    return ErrShortTypedRequest;
  }
  if (input[0] != DepositRequestType) {
    return ErrRequestTypeNotSupported;
  }
  // `CV_TRY` returns before the assignment if decoding fails, which keeps the old `Inner` intact.
  Inner = CV_TRY(rlp::DecodeBytes<Deposit>(input.subspan(1)));
  return {};
}

Status Request::EncodeRLP(rlp::EncoderBuffer& out) const {
  out.WriteBytes(CV_TRY(MarshalBinary()));
  return {};
}

Status Request::DecodeRLP(rlp::Stream& stream) {
  // Receipts have a legacy form without a type, but requests have none, so such an item is an
  // error.
  if (CV_TRY(NextIsLegacy(stream))) {
    return Error("untyped request");
  }
  return UnmarshalBinary(CV_TRY(stream.Bytes()));
}

}  // namespace cv::chain
