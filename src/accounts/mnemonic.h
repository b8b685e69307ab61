#pragma once

#include <string_view>

#include "base/result.h"
#include "crypto/secret.h"

namespace cv::accounts {

inline constexpr FixedError ErrMnemonicRequired{"mnemonic is required"};
inline constexpr FixedError ErrMnemonicInvalid{"mnemonic is invalid"};

using Seed = crypto::Secret<64>;

/// The BIP-39 seed of an English mnemonic. The text is hashed as it stands, so other white space
/// between the same words gives another seed. No error tells which word is at fault.
Result<Seed> NewSeedFromMnemonic(std::string_view mnemonic, std::string_view passphrase = {});

}  // namespace cv::accounts
