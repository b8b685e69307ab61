#pragma once

#include "base/log/logger.h"
#include "deployer/broadcaster/ledger.h"

namespace cv::deployer::pipeline {

/// Refuses a record of which any version was signed by another account than `account`, the key's,
/// naming both: a run would take up, replace or end that account's nonces as the key's own.
/// Versions that a state of an earlier version kept by their hashes alone carry no signature: they
/// are checked by the copies that `lookup` finds, the node's. Where it finds none of them, the
/// record goes on unchecked, and `logger` says so.
Status CheckRecordSigner(const Ledger& record, const Address& account, const RecordLookup& lookup,
                         const log::Logger& logger);

}  // namespace cv::deployer::pipeline
