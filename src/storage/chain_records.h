#pragma once

#include "chain/block.h"
#include "chain/config.h"
#include "storage/key_value.h"

// The records of the chain. A failed write ends the process.
namespace cv::storage {

void WriteCanonicalHash(KeyValueWriter& db, const Hash& hash, uint64_t number);
void WriteHeaderNumber(KeyValueWriter& db, const Hash& hash, uint64_t number);

/// Stores the header under its number and hash, and the number under the hash.
void WriteHeader(KeyValueWriter& db, const chain::Header& header);

void WriteBodyRLP(KeyValueWriter& db, const Hash& hash, uint64_t number, ByteView body);
void WriteBody(KeyValueWriter& db, const Hash& hash, uint64_t number, const chain::Body& body);

/// Stores the body, and then the header.
void WriteBlock(KeyValueWriter& db, const chain::Block& block);

/// The total difficulty of the chain up to a block.
void WriteTd(KeyValueWriter& db, const Hash& hash, uint64_t number, const BigInt& total);

void WriteReceipts(KeyValueWriter& db, const Hash& hash, uint64_t number,
                   const chain::Receipts& receipts);

void WriteHeadHeaderHash(KeyValueWriter& db, const Hash& hash);
void WriteHeadBlockHash(KeyValueWriter& db, const Hash& hash);
void WriteHeadFastBlockHash(KeyValueWriter& db, const Hash& hash);

/// Writes nothing if there is no configuration.
void WriteChainConfig(KeyValueWriter& db, const Hash& genesis_hash,
                      const std::optional<chain::ChainConfig>& config);

/// `spec` is the genesis allocation as JSON.
void WriteGenesisStateSpec(KeyValueWriter& db, const Hash& genesis_hash, ByteView spec);

}  // namespace cv::storage
