/*
 * Recovers the key of a presale wallet: PBKDF2 turns the password into a cipher key, AES-CBC
 * deciphers the seed, and the Keccak-256 hash of the seed is the private key, accepted only if its
 * address is the document's.
 */
#include "accounts/keystore/presale.h"

#include "accounts/keystore/aes.h"
#include "accounts/keystore/kdf.h"
#include "base/bare_hex.h"
#include "base/defer.h"
#include "base/json/decode.h"
#include "base/keccak.h"

namespace cv::keystore {
namespace {

constexpr int64_t kIterations = 2000;

struct PreSaleJSON {
  std::string EncSeed;
  std::string EthAddr;
  std::string Email;
  std::string BtcAddr;
};
CV_RECORD(PreSaleJSON, CV_FIELD(EncSeed), CV_FIELD(EthAddr), CV_FIELD(Email), CV_FIELD(BtcAddr));

/// `encrypted` is the IV and the ciphertext of a seed, whose hash is the key.
Result<crypto::PrivateKey> DecryptSeed(ByteView encrypted, std::string_view password) {
  // Keeps the split below in range. With exactly one block there is an IV and an empty ciphertext.
  if (encrypted.size() < kAESBlockSize) {
    return Error("invalid encSeed, too short");
  }

  // The password serves as its own salt.
  const DerivedKey key = CV_TRY(PBKDF2(password, AsBytes(password), kIterations));
  Bytes seed = CV_TRY(
      AESCBCDecrypt(key.View(), encrypted.subspan(kAESBlockSize), encrypted.first(kAESBlockSize)));
  Hash scalar = Keccak256(seed);
  const Defer wipe([&] {
    crypto::ZeroBytes(seed);
    crypto::ZeroBytes(scalar);
  });
  return crypto::ToECDSA(scalar);
}

}  // namespace

Result<Key> DecryptPreSaleKey(std::string document, std::string_view password) {
  const auto wallet = CV_TRY(json::Unmarshal<PreSaleJSON>(std::move(document)));
  const Result<Bytes> encrypted = DecodeBareHex(wallet.EncSeed);
  if (!encrypted) {
    return Error("invalid hex in encSeed");
  }

  Key key = MakeKey(UUID(), CV_TRY(DecryptSeed(*encrypted, password)));
  // The addresses are compared as text, so EthAddr must be spelled as Bytes2Hex spells it. This
  // also catches a wrong password that got through the decryption.
  if (const std::string address = Bytes2Hex(key.Address); address != wallet.EthAddr) {
    return Errorf("decrypted addr '{}' not equal to expected addr '{}'", address, wallet.EthAddr);
  }
  return key;
}

}  // namespace cv::keystore
