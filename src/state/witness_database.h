#pragma once

#include <memory>

#include "storage/database.h"

namespace cv::evm {
struct Witness;
}

namespace cv::state {

/// A database of just the witness's content. All is keyed by its own hash, so a forgery is never
/// found.
std::shared_ptr<storage::Database> MakeHashDB(const evm::Witness& witness);

}  // namespace cv::state
