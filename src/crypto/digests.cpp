/*
 * Computes one-shot digests through OpenSSL, with the hashing state on the stack and the digest
 * returned by value.
 */
#include "crypto/digests.h"

#include <openssl/ripemd.h>
#include <openssl/sha.h>

namespace cv::crypto {

Hash Sha256(ByteView data) {
  SHA256_CTX state;
  SHA256_Init(&state);
  SHA256_Update(&state, data.data(), data.size());

  Hash digest;
  SHA256_Final(digest.data(), &state);
  return digest;
}

FixedBytes<20> Ripemd160(ByteView data) {
  FixedBytes<20> digest;
  RIPEMD160(data.data(), data.size(), digest.data());
  return digest;
}

}  // namespace cv::crypto
