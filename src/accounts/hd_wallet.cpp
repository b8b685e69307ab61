/*
 * Turns a mnemonic or seed into a master key and walks a path from it to a private key. The seed
 * is hashed into 64 bytes, a key and its chain code, and `PrivateKey` passes these through `Child`
 * once per index. The wallet keeps only the master key and the choice of step, so each call
 * derives its key anew.
 */
#include "accounts/hd_wallet.h"

#include <openssl/hmac.h>

#include "accounts/mnemonic.h"
#include "crypto/secp256k1/ecdsa.h"

namespace cv::accounts {
namespace {

constexpr size_t kKeySize = crypto::kPrivateKeySize;
constexpr size_t kMinSeedSize = 16;
constexpr size_t kMaxSeedSize = 64;
constexpr size_t kMaxDepth = 255;

Result<crypto::Secret<64>> HmacSha512(ByteView key, ByteView message) {
  crypto::Secret<64> mac;
  if (!HMAC(EVP_sha512(), key.data(), key.size(), message.data(), message.size(), mac.Span().data(),
            nullptr)) {
    return Error("failed to compute HMAC-SHA512");
  }
  return mac;
}

}  // namespace

Result<HDWallet> HDWallet::NewFromMnemonic(std::string_view mnemonic,
                                           const Environment& environment) {
  const Seed seed = CV_TRY(NewSeedFromMnemonic(mnemonic));
  return NewFromSeed(seed.View(), environment);
}

Result<HDWallet> HDWallet::NewFromSeed(ByteView seed, const Environment& environment) {
  if (seed.size() < kMinSeedSize || seed.size() > kMaxSeedSize) {
    return Errorf("seed must have {} to {} bytes", kMinSeedSize, kMaxSeedSize);
  }

  const ExtendedKey master = CV_TRY(HmacSha512(AsBytes("Bitcoin seed"), seed));
  // The resulting key is dropped: the call is there to refuse a seed whose left half is no usable
  // private key.
  CV_TRY(crypto::ToECDSA(master.View().first(kKeySize)), "unusable seed");
  return HDWallet(master, !environment(kStandardStepVariable).value_or("").empty());
}

Result<HDWallet::ExtendedKey> HDWallet::Child(const ExtendedKey& parent, uint32_t index,
                                              bool standard_step) {
  const ByteView key = parent.View().first(kKeySize);

  // One byte, 32 bytes of key and 4 of index. A hardened step leaves the first byte zero and
  // hashes the private key; a normal one fills the first 33 bytes with the compressed public key.
  crypto::Secret<1 + kKeySize + sizeof(index)> message;
  uint8_t* const out = message.Span().data();
  if (index >= kHardened) {
    // Without the standard step, a key with one leading zero byte is copied as 31 bytes to offsets
    // 1 to 31, and offset 32 stays zero.
    std::ranges::copy(standard_step ? key : TrimLeftZeroes(key), out + 1);
  } else {
    const crypto::PublicKey point = CV_TRY(crypto::ToECDSA(key)).Public();
    std::ranges::copy(CV_TRY(crypto::CompressPubkey(point)), out);
  }
  StoreBigEndian(out + 1 + kKeySize, index);

  ExtendedKey child = CV_TRY(HmacSha512(parent.View().subspan(kKeySize), message.View()));
  // Adding the parent key turns the left half of the MAC into the child key; the right half
  // already is the child's chain code.
  if (!secp256k1::AddToSecretKey(child.Span().first(kKeySize), key)) {
    return Error("the extended key at this index is invalid");
  }
  return child;
}

Result<crypto::PrivateKey> HDWallet::PrivateKey(const DerivationPath& path) const {
  if (path.Components.size() > kMaxDepth) {
    return Errorf("cannot derive a key with more than {} indices in its path", kMaxDepth);
  }

  ExtendedKey key = master_;
  for (size_t depth = 0; depth < path.Components.size(); ++depth) {
    // The master key always counts with all its 32 bytes.
    key = CV_TRY(Child(key, path.Components[depth], standard_step_ || depth == 0));
  }
  return crypto::ToECDSA(key.View().first(kKeySize));
}

Result<crypto::PrivateKey> HDWallet::PrivateKey(std::string_view path) const {
  return PrivateKey(CV_TRY(ParseDerivationPath(path)));
}

}  // namespace cv::accounts
