#pragma once

#include "chain/header.h"
#include "storage/key_value.h"

// The records of the chain. A failed write ends the process.
namespace cv::storage {

void WriteHeaderNumber(KeyValueWriter& db, const Hash& hash, uint64_t number);

/// Stores the header under its number and hash, and the number under the hash.
void WriteHeader(KeyValueWriter& db, const chain::Header& header);

}  // namespace cv::storage
