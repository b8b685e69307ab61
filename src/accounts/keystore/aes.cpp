/*
 * Runs AES-128 through OpenSSL in CTR and CBC mode. `Decipher` does the work for both and returns
 * as many bytes as it was given. `AESCBCDecrypt` then checks and strips the padding; CTR has none,
 * so a wrong key goes unnoticed there.
 */
#include "accounts/keystore/aes.h"

#include <climits>

#include <openssl/evp.h>

#include "crypto/secret.h"

namespace cv::keystore {
namespace {

/// Leaves any padding in place.
Result<Bytes> Decipher(const EVP_CIPHER* cipher, ByteView key, ByteView input, ByteView iv) {
  if (iv.size() != kAESBlockSize) {
    return Errorf("invalid IV length {}, need {} bytes", iv.size(), kAESBlockSize);
  }

  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> state(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
  Bytes output(input.size());
  int written = 0;
  // OpenSSL takes a bare key pointer and an `int` length, so both sizes are checked first. With
  // padding off, the update holds no last block back, and no final call is needed.
  if (!state || key.size() < kAESKeySize || input.size() > INT_MAX ||
      !EVP_DecryptInit_ex(state.get(), cipher, nullptr, key.data(), iv.data()) ||
      !EVP_CIPHER_CTX_set_padding(state.get(), 0) ||
      !EVP_DecryptUpdate(state.get(), output.data(), &written, input.data(), input.size())) {
    return Error("failed to run AES");
  }
  return output;
}

/// The size of the PKCS#7 padding, or zero if it is bad.
size_t PaddingSize(ByteView padded) {
  const size_t size = padded.empty() ? 0 : padded.back();
  // The size is checked before `last`, which needs that many bytes. A final byte of 4 calls for
  // four bytes of 4 at the end; 17 exceeds a block and gives zero.
  const bool valid = size <= std::min(kAESBlockSize, padded.size()) &&
                     std::ranges::all_of(padded.last(size), [&](uint8_t b) { return b == size; });
  return valid ? size : 0;
}

}  // namespace

Result<Bytes> AESCTRXOR(ByteView key, ByteView input, ByteView iv) {
  // CTR XORs the input with a key stream, so deciphering also encrypts.
  return Decipher(EVP_aes_128_ctr(), key, input, iv);
}

Result<Bytes> AESCBCDecrypt(ByteView key, ByteView ciphertext, ByteView iv) {
  if (ciphertext.size() % kAESBlockSize != 0) {
    return Errorf("invalid ciphertext length {}, need a multiple of {} bytes", ciphertext.size(),
                  kAESBlockSize);
  }

  Bytes plaintext = CV_TRY(Decipher(EVP_aes_128_cbc(), key, ciphertext, iv));
  const size_t padding = PaddingSize(plaintext);
  if (padding == 0) {
    crypto::ZeroBytes(plaintext);
    return ErrDecrypt;
  }
  plaintext.resize(plaintext.size() - padding);
  return plaintext;
}

}  // namespace cv::keystore
