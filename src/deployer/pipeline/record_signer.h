#pragma once

#include "deployer/broadcaster/ledger.h"

namespace cv::deployer::pipeline {

/// Refuses a record of which any version was signed by another account than `account`, the key's,
/// naming both: a run would take up, replace or end that account's nonces as the key's own. Reads
/// nothing of L1. Versions that a state of an earlier version kept by their hashes alone carry no
/// signature, and are passed over.
Status CheckRecordSigner(const Ledger& record, const Address& account);

}  // namespace cv::deployer::pipeline
