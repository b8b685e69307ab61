/*
 * Encodes chain objects and puts them into a key-value store, under keys built from a prefix with
 * a number, a hash or both, or under one fixed key for each head marker. `WriteBlock` builds on
 * `WriteBody` and `WriteHeader`, which in turn use `WriteBodyRLP` and `WriteHeaderNumber`.
 * Failures go through `OrExit`, so callers get no status to check. The writes are separate `Put`s,
 * and take effect together only if the writer passed in makes them so.
 */
#include "storage/chain_records.h"

#include "base/json/encode.h"
#include "base/keccak.h"
#include "chain/stored_receipt.h"
#include "codec/rlp/encode.h"
#include "storage/record_access.h"
#include "storage/schema.h"

namespace cv::storage {

void WriteCanonicalHash(KeyValueWriter& db, const Hash& hash, uint64_t number) {
  // Shares its prefix with the headers, but has a suffix where they have a hash. There is thus one
  // entry for a number, and a later write replaces the earlier.
  OrExit(db.Put(MakeKey(HeaderPrefix, EncodeNumber(number), AsBytes(HeaderHashSuffix)), hash),
         "Failed to store number to hash mapping");
}

void WriteHeaderNumber(KeyValueWriter& db, const Hash& hash, uint64_t number) {
  OrExit(db.Put(MakeKey(HeaderNumberPrefix, hash), EncodeNumber(number)),
         "Failed to store hash to number mapping");
}

void WriteHeader(KeyValueWriter& db, const chain::Header& header) {
  const Bytes encoded = OrExit(rlp::EncodeToBytes(header), "Failed to RLP encode header");
  // Taken over the very bytes that are stored, so the key always matches the content.
  const Hash hash = Keccak256(encoded);
  const uint64_t number = header.Number.Uint64();

  // The number goes first: if the process ends between the two writes, a hash may lead to a number
  // without a header, but this call leaves no header that its hash cannot lead to.
  WriteHeaderNumber(db, hash, number);
  OrExit(db.Put(MakeKey(HeaderPrefix, EncodeNumber(number), hash), encoded),
         "Failed to store header");
}

void WriteBodyRLP(KeyValueWriter& db, const Hash& hash, uint64_t number, ByteView body) {
  OrExit(db.Put(MakeKey(BlockBodyPrefix, EncodeNumber(number), hash), body),
         "Failed to store block body");
}

void WriteBody(KeyValueWriter& db, const Hash& hash, uint64_t number, const chain::Body& body) {
  WriteBodyRLP(db, hash, number, OrExit(rlp::EncodeToBytes(body), "Failed to RLP encode body"));
}

void WriteBlock(KeyValueWriter& db, const chain::Block& block) {
  const Hash hash = OrExit(block.Hash(), "Failed to RLP encode header");
  // The body needs the hash in its key, while `WriteHeader` works it out again from the encoding.
  // Both must agree for the two records to be found together.
  WriteBody(db, hash, block.NumberU64(), block.Body());
  WriteHeader(db, block.Header());
}

void WriteTd(KeyValueWriter& db, const Hash& hash, uint64_t number, const BigInt& total) {
  const Bytes encoded =
      OrExit(rlp::EncodeToBytes(total), "Failed to RLP encode block total difficulty");
  // The header's key with a suffix added, so rival blocks of the same number keep separate totals.
  OrExit(
      db.Put(MakeKey(HeaderPrefix, EncodeNumber(number), hash, AsBytes(HeaderTDSuffix)), encoded),
      "Failed to store block total difficulty");
}

void WriteReceipts(KeyValueWriter& db, const Hash& hash, uint64_t number,
                   const chain::Receipts& receipts) {
  std::vector<chain::ReceiptForStorage> stored;
  for (const chain::Receipt& receipt : receipts) {
    // The wrapper type selects the storage encoding of a receipt.
    stored.push_back({receipt});
  }

  // A block without receipts still gets a record, which holds an empty RLP list.
  const Bytes encoded = OrExit(rlp::EncodeToBytes(stored), "Failed to encode block receipts");
  OrExit(db.Put(MakeKey(BlockReceiptsPrefix, EncodeNumber(number), hash), encoded),
         "Failed to store block receipts");
}

void WriteHeadHeaderHash(KeyValueWriter& db, const Hash& hash) {
  // The key is fixed, so each call replaces the previous head. Whether the header itself is stored
  // is not checked.
  OrExit(db.Put(AsBytes(HeadHeaderKey), hash), "Failed to store last header's hash");
}

void WriteHeadBlockHash(KeyValueWriter& db, const Hash& hash) {
  OrExit(db.Put(AsBytes(HeadBlockKey), hash), "Failed to store last block's hash");
}

void WriteHeadFastBlockHash(KeyValueWriter& db, const Hash& hash) {
  OrExit(db.Put(AsBytes(HeadFastBlockKey), hash), "Failed to store last fast block's hash");
}

void WriteChainConfig(KeyValueWriter& db, const Hash& genesis_hash,
                      const std::optional<chain::ChainConfig>& config) {
  if (!config) {
    return;
  }
  const std::string text = OrExit(json::Marshal(*config), "Failed to JSON encode chain config");
  OrExit(db.Put(MakeKey(ConfigPrefix, genesis_hash), AsBytes(text)),
         "Failed to store chain config");
}

void WriteGenesisStateSpec(KeyValueWriter& db, const Hash& genesis_hash, ByteView spec) {
  OrExit(db.Put(MakeKey(GenesisPrefix, genesis_hash), spec), "Failed to store genesis state");
}

}  // namespace cv::storage
