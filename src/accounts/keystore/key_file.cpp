/*
 * Encrypts a private key under a passphrase into a JSON key file and reads such files back.
 * Writing derives a key from the passphrase and a random salt, enciphers the secret, and computes
 * a MAC over the ciphertext with the key's second half. Reading picks a decrypter by version; both
 * decrypters go through Authenticate, which derives the key again and compares the MAC before
 * anything is deciphered. DecryptKey then works out the address from the secret.
 */
#include "accounts/keystore/key_file.h"

#include <openssl/crypto.h>

#include "base/bare_hex.h"
#include "base/defer.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/keccak.h"

namespace cv::keystore {
namespace {

constexpr std::string_view kCipher = "aes-128-ctr";
constexpr size_t kSaltSize = 32;

struct EncryptedKeyJSON {
  std::string Address;
  CryptoJSON Crypto;
  std::string Id;
  json::Value Version;  ///< The text "1", or a number.
};
CV_RECORD(EncryptedKeyJSON, CV_CAMEL_FIELD(Address), CV_CAMEL_FIELD(Crypto), CV_CAMEL_FIELD(Id),
          CV_CAMEL_FIELD(Version));

/// A ciphertext whose MAC holds, with what deciphers it.
struct Authenticated {
  DerivedKey Key;
  Bytes IV;
  Bytes CipherText;
};

Bytes RandomBytes(size_t count) {
  Bytes bytes(count);
  Must<void>(SystemRandom(bytes).map_error(Wrap("reading from the system's random source failed")));
  return bytes;
}

Hash ComputeMAC(const DerivedKey& key, ByteView ciphertext) {
  return Keccak256(key.View().subspan(kAESKeySize), ciphertext);
}

Result<Authenticated> Authenticate(const CryptoJSON& encrypted, std::string_view passphrase) {
  // Hex is decoded before the key derivation, so a malformed field fails without its cost.
  const Bytes mac = CV_TRY(DecodeBareHex(encrypted.MAC));
  Bytes iv = CV_TRY(DecodeBareHex(encrypted.CipherParams.IV));
  Bytes ciphertext = CV_TRY(DecodeBareHex(encrypted.CipherText));
  const DerivedKey key = CV_TRY(DeriveKey(encrypted.KDF, encrypted.KDFParams, passphrase));

  const Hash expected = ComputeMAC(key, ciphertext);
  // The size comes first because the comparison reads mac.size() bytes: a longer MAC would run
  // past the hash, and an empty one would match anything. CRYPTO_memcmp takes the same time
  // wherever the bytes differ.
  if (mac.size() != Hash::size() || CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0) {
    return ErrDecrypt;
  }
  return Authenticated{key, std::move(iv), std::move(ciphertext)};
}

/// Version 1 has one cipher, whatever name the file gives.
Result<Bytes> DecryptDataV1(const CryptoJSON& encrypted, std::string_view passphrase) {
  const auto [key, iv, ciphertext] = CV_TRY(Authenticate(encrypted, passphrase));
  // Version 1 hashes the first half of the derived key to get its cipher key, which is as secret
  // and so is wiped.
  Hash cipher_key = Keccak256(key.View().first(kAESKeySize));
  const Defer wipe([&] { crypto::ZeroBytes(cipher_key); });
  return AESCBCDecrypt(cipher_key, ciphertext, iv);
}

using Decrypter = Result<Bytes> (*)(const CryptoJSON& encrypted, std::string_view passphrase);

Result<Decrypter> DecrypterFor(const json::Value& version) {
  // Only the text "1" selects version 1. Anything else must decode as the number 3, so a numeric 1
  // ends in "version not supported: 1".
  if (version.IsString() && version.Text() == "1") {
    return &DecryptDataV1;
  }
  if (const auto number = CV_TRY(json::Decode<int64_t>(version), "version"); number != kVersion) {
    return Errorf("version not supported: {}", number);
  }
  return &DecryptDataV3;
}

}  // namespace

Result<CryptoJSON> EncryptDataV3(ByteView data, std::string_view passphrase, ScryptCost cost) {
  CryptoJSON encrypted = {
      .Cipher = std::string(kCipher),
      .KDF = "scrypt",
      .KDFParams = ScryptParams(cost, RandomBytes(kSaltSize)),
  };
  const DerivedKey key = CV_TRY(DeriveKey(encrypted.KDF, encrypted.KDFParams, passphrase));
  // CTR must not use one key and IV for two plaintexts, or the XOR of the ciphertexts would be
  // that of the plaintexts. Salt and IV are therefore both drawn anew in each call.
  const Bytes iv = RandomBytes(kAESBlockSize);
  const Bytes ciphertext = CV_TRY(AESCTRXOR(key.View(), data, iv));

  encrypted.CipherText = Bytes2Hex(ciphertext);
  encrypted.CipherParams.IV = Bytes2Hex(iv);
  encrypted.MAC = Bytes2Hex(ComputeMAC(key, ciphertext));
  return encrypted;
}

Result<Bytes> DecryptDataV3(const CryptoJSON& encrypted, std::string_view passphrase) {
  if (encrypted.Cipher != kCipher) {
    return Errorf("cipher not supported: {}", encrypted.Cipher);
  }
  const auto [key, iv, ciphertext] = CV_TRY(Authenticate(encrypted, passphrase));
  return AESCTRXOR(key.View(), ciphertext, iv);
}

Result<std::string> EncryptKey(const Key& key, std::string_view passphrase, ScryptCost cost) {
  CryptoJSON encrypted = CV_TRY(EncryptDataV3(FromECDSA(key.PrivateKey), passphrase, cost));
  return json::Marshal(EncryptedKeyJSON{
      .Address = Bytes2Hex(key.Address),
      .Crypto = std::move(encrypted),
      .Id = key.Id.String(),
      .Version = Must(json::ToValue(kVersion)),
  });
}

Result<Key> DecryptKey(std::string key_file, std::string_view passphrase) {
  const auto file = CV_TRY(json::Unmarshal<EncryptedKeyJSON>(std::move(key_file)));
  // Version and identifier are checked before the slow derivation.
  const Decrypter decrypt = CV_TRY(DecrypterFor(file.Version));
  const UUID id = CV_TRY(UUID::Parse(file.Id));

  Bytes scalar = CV_TRY(decrypt(file.Crypto, passphrase));
  // Set up before ToECDSA, so that a scalar it rejects is wiped too.
  const Defer wipe([&] { crypto::ZeroBytes(scalar); });
  return MakeKey(id, CV_TRY(crypto::ToECDSA(scalar), "invalid key"));
}

}  // namespace cv::keystore
