#pragma once

#include "chain/block.h"
#include "chain/receipt.h"

namespace cv::fuzz {

/// A block with every optional part, and a signed transaction of each kind.
chain::Block SampleBlock();

/// One for each kind of transaction.
chain::Receipts SampleReceipts();

// Each does with a decoded record what its users may.
void Use(const chain::Transaction& tx);
void Use(const chain::Header& header);
void Use(const chain::Block& block);
void Use(const chain::Receipt& receipt);

}  // namespace cv::fuzz
