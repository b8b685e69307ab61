#pragma once

#include "accounts/keystore/aes.h"
#include "accounts/keystore/kdf.h"
#include "accounts/keystore/key.h"
#include "base/record.h"

// Encrypted key files in the Web3 Secret Storage format. A wrong passphrase gives `ErrDecrypt`.
namespace cv::keystore {

/// Real key files have some 500 bytes.
inline constexpr size_t kMaxKeyFileSize = 1 << 20;

struct CipherParamsJSON {
  std::string IV;
};
CV_RECORD(CipherParamsJSON, CV_FIELD(IV, "iv"));

/// Encrypted data and all but the passphrase that it takes to decrypt it. Hex has no prefix.
struct CryptoJSON {
  std::string Cipher;
  std::string CipherText;
  CipherParamsJSON CipherParams;
  std::string KDF;
  json::Value KDFParams;
  std::string MAC;
};
CV_RECORD(CryptoJSON, CV_CAMEL_FIELD(Cipher), CV_FIELD(CipherText, "ciphertext"),
          CV_FIELD(CipherParams, "cipherparams"), CV_FIELD(KDF, "kdf"),
          CV_FIELD(KDFParams, "kdfparams"), CV_FIELD(MAC, "mac"));

Result<CryptoJSON> EncryptDataV3(ByteView data, std::string_view passphrase, ScryptCost cost);

/// The caller wipes the plaintext.
Result<Bytes> DecryptDataV3(const CryptoJSON& encrypted, std::string_view passphrase);

/// A file of version 3.
Result<std::string> EncryptKey(const Key& key, std::string_view passphrase, ScryptCost cost);

/// Reads versions 3 and 1. The address follows from the secret, whatever the file says.
Result<Key> DecryptKey(std::string key_file, std::string_view passphrase);

}  // namespace cv::keystore
