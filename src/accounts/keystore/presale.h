#pragma once

#include "accounts/keystore/key.h"

namespace cv::keystore {

/// The key of a presale wallet, with the all-zero identifier. It must have the document's address.
Result<Key> DecryptPreSaleKey(std::string document, std::string_view password);

}  // namespace cv::keystore
