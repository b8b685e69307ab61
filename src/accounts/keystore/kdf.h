#pragma once

#include "base/json/value.h"
#include "crypto/secret.h"

// From a passphrase to the key that encrypts a key file.
namespace cv::keystore {

/// What one guess at a passphrase costs: `N` KiB of memory, and time in proportion to `N * P`.
struct ScryptCost {
  int64_t N = 0;
  int64_t P = 0;
};

inline constexpr ScryptCost StandardScrypt = {.N = 1 << 18, .P = 1};
inline constexpr ScryptCost LightScrypt = {.N = 1 << 12, .P = 6};

inline constexpr size_t kDerivedKeySize = 32;

/// The first half is for the cipher, the second for the MAC.
using DerivedKey = crypto::Secret<kDerivedKeySize>;

/// The "kdfparams" of a new key file.
json::Value ScryptParams(ScryptCost cost, ByteView salt);

/// Runs the function that a key file names, "scrypt" or "pbkdf2", with the file's parameters.
/// Refuses those that would take more than 1 GiB, or run for many minutes.
Result<DerivedKey> DeriveKey(std::string_view kdf, const json::Value& params,
                             std::string_view passphrase);

/// PBKDF2 with HMAC-SHA-256.
Result<DerivedKey> PBKDF2(std::string_view passphrase, ByteView salt, int64_t iterations);

}  // namespace cv::keystore
