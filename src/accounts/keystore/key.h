#pragma once

#include "accounts/keystore/uuid.h"
#include "base/duration.h"
#include "crypto/keys.h"

namespace cv::keystore {

/// The version of every key document that is written.
inline constexpr int64_t kVersion = 3;

/// One account's key. Every copy wipes its secret when it is destroyed.
struct Key {
  UUID Id;
  cv::Address Address;
  crypto::PrivateKey PrivateKey;

  bool operator==(const Key&) const = default;
};

/// The key with the address of `private_key`.
Key MakeKey(const UUID& id, const crypto::PrivateKey& private_key);

/// The same with a fresh identifier.
Key NewKeyFromECDSA(const crypto::PrivateKey& private_key);

Result<Key> NewKey(const RandomSource& random = SystemRandom);

/// "UTC--2024-12-21T09-30-05.000000000Z--" and the digits of the address.
std::string KeyFileName(const Address& address, WallTime created);

/// The plain document, which shows the secret. It is no `MarshalJSON`, so that a key cannot become
/// part of another document by accident.
std::string KeyToPlainJSON(const Key& key);

/// Takes the address as the document gives it.
Result<Key> KeyFromPlainJSON(std::string document);

}  // namespace cv::keystore
