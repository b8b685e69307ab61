#pragma once

#include <optional>

#include "base/address.h"
#include "base/bytes.h"
#include "base/hash.h"

// Contracts made through the deterministic deployer, whose address follows from the salt and init
// code that a transaction hands it, whoever sends it.
namespace cv::deployer {

/// What a call to the deterministic deployer carries before its init code: the salt.
inline constexpr size_t kCreate2SaltSize = 32;

/// The address at which a transaction to `to` with `data` creates its contract, where it goes to
/// the deterministic deployer with a salt and init code; nothing for another transaction.
std::optional<Address> Create2Target(const std::optional<Address>& to, ByteView data);

/// The salt with which such a transaction creates its contract; nothing for another transaction.
std::optional<Hash> Create2Salt(const std::optional<Address>& to, ByteView data);

}  // namespace cv::deployer
