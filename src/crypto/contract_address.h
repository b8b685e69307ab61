#pragma once

#include "base/address.h"

namespace cv::crypto {

/// Where CREATE, or a deployment transaction, of `sender` at `nonce` puts its contract.
Address CreateAddress(const Address& sender, uint64_t nonce);

/// Where CREATE2 puts it. `init_hash` is the Keccak-256 of the init code.
Address CreateAddress2(const Address& sender, const FixedBytes<32>& salt, ByteView init_hash);

}  // namespace cv::crypto
