#pragma once

#include "base/bytes.h"
#include "base/result.h"

// AES-128 under the first 16 bytes of `key`. The caller wipes the plaintexts that it is given.
namespace cv::keystore {

inline constexpr FixedError ErrDecrypt{"could not decrypt key with given password"};

inline constexpr size_t kAESKeySize = 16;
inline constexpr size_t kAESBlockSize = 16;

/// Encrypts or decrypts. All of `iv` is the big-endian counter.
Result<Bytes> AESCTRXOR(ByteView key, ByteView input, ByteView iv);

/// Removes the PKCS#7 padding too, and fails with `ErrDecrypt` if that is bad.
Result<Bytes> AESCBCDecrypt(ByteView key, ByteView ciphertext, ByteView iv);

}  // namespace cv::keystore
