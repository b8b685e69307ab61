// The input is RLP, read as plain items and as each record of a chain.

#include "chain/stored_receipt.h"
#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"
#include "fuzz/support/chain_records.h"
#include "fuzz/support/target.h"

namespace cv::fuzz {
namespace {

Status CopyItem(rlp::Stream& in, rlp::EncoderBuffer& out) {
  if (CV_TRY(in.Kind()).Kind != rlp::Kind::List) {
    out.WriteBytes(CV_TRY(in.Bytes()));
    return {};
  }

  CV_TRY(in.List());
  const size_t list = out.List();
  while (in.MoreDataInList()) {
    CV_TRY(CopyItem(in, out));
  }
  out.ListEnd(list);
  return in.ListEnd();
}

void ReadItems(ByteView input) {
  const Result<rlp::Piece> piece = rlp::Split(input);
  rlp::Stream stream(input);
  if (rlp::EncoderBuffer out; CopyItem(stream, out)) {
    Expect(piece && Concat(out.ToBytes(), piece->Rest) == CopyBytes(input),
           "an item has one encoding");
  }
}

template <class T>
void ReadRecord(ByteView input) {
  if (const Result<T> record = rlp::DecodeBytes<T>(input)) {
    Expect(Equal(Must(rlp::EncodeToBytes(*record)), input), "a record has one encoding");
    Use(*record);
  }
}

template <class T>
void ReadBinary(ByteView input) {
  if (T record; record.UnmarshalBinary(input)) {
    Expect(Equal(Must(record.MarshalBinary()), input), "a record has one binary form");
    Use(record);
  }
}

/// An older layout is read too, so only what we wrote must come back the same.
void ReadStoredReceipt(ByteView input) {
  using chain::ReceiptForStorage;
  if (const auto receipt = rlp::DecodeBytes<ReceiptForStorage>(input)) {
    const Bytes written = Must(rlp::EncodeToBytes(*receipt));
    Expect(Must(rlp::EncodeToBytes(Must(rlp::DecodeBytes<ReceiptForStorage>(written)))) == written,
           "a stored receipt reads back as written");
  }
}

}  // namespace

const bool kTakesDocuments = false;

Start MakeStart() {
  Start start;
  const auto add = [&](Result<Bytes> seed) { start.Seeds.emplace_back(AsText(Must(seed))); };

  const chain::Block block = SampleBlock();
  add(rlp::EncodeToBytes(block));
  add(rlp::EncodeToBytes(block.Header()));
  for (const chain::Transaction& tx : block.Transactions()) {
    add(tx.MarshalBinary());
    add(tx.WithBlobTxSidecar(std::make_shared<chain::BlobTxSidecar>()).MarshalBinary());
  }
  for (const chain::Receipt& receipt : SampleReceipts()) {
    add(receipt.MarshalBinary());
    add(rlp::EncodeToBytes(receipt));
    add(rlp::EncodeToBytes(chain::ReceiptForStorage{receipt}));
  }
  return start;
}

void Run(std::string_view input) {
  const ByteView bytes = AsBytes(input);
  ReadItems(bytes);
  ReadBinary<chain::Transaction>(bytes);
  ReadBinary<chain::Receipt>(bytes);
  ReadRecord<chain::Transaction>(bytes);
  ReadRecord<chain::Receipt>(bytes);
  ReadRecord<chain::Header>(bytes);
  ReadRecord<chain::Block>(bytes);
  ReadStoredReceipt(bytes);
}

}  // namespace cv::fuzz
