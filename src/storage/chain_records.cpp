#include "storage/chain_records.h"

#include "base/keccak.h"
#include "codec/rlp/encode.h"
#include "storage/record_access.h"
#include "storage/schema.h"

namespace cv::storage {

void WriteHeaderNumber(KeyValueWriter& db, const Hash& hash, uint64_t number) {
  OrExit(db.Put(MakeKey(HeaderNumberPrefix, hash), EncodeNumber(number)),
         "Failed to store hash to number mapping");
}

void WriteHeader(KeyValueWriter& db, const chain::Header& header) {
  const Bytes encoded = OrExit(rlp::EncodeToBytes(header), "Failed to RLP encode header");
  const Hash hash = Keccak256(encoded);
  const uint64_t number = header.Number.Uint64();

  WriteHeaderNumber(db, hash, number);
  OrExit(db.Put(MakeKey(HeaderPrefix, EncodeNumber(number), hash), encoded),
         "Failed to store header");
}

}  // namespace cv::storage
