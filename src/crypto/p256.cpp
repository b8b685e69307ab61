#include "crypto/p256.h"

#include <memory>

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include "base/defer.h"

namespace cv::p256 {
namespace {

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

/// Null unless (x, y) is a point of the curve.
Owned<EC_KEY> NewPublicKey(const U256& x, const U256& y) {
  constexpr uint8_t kTag[] = {POINT_CONVERSION_UNCOMPRESSED};
  const Bytes encoded = Concat(kTag, x.Bytes32(), y.Bytes32());

  Owned<EC_KEY> key(EC_KEY_new_by_curve_name(NID_X9_62_prime256v1), EC_KEY_free);
  if (key && !EC_KEY_oct2key(key.get(), encoded.data(), encoded.size(), nullptr)) {
    key.reset();
  }
  return key;
}

BIGNUM* NewNumber(const U256& value) {
  return BN_bin2bn(value.Bytes32().data(), sizeof(value), nullptr);
}

}  // namespace

bool Verify(ByteView hash, const U256& r, const U256& s, const U256& x, const U256& y) {
  // Complaints left in the thread's queue would be blamed on its next TLS connection.
  const Defer forget(ERR_clear_error);

  const Owned<EC_KEY> key = NewPublicKey(x, y);
  const Owned<ECDSA_SIG> signature(ECDSA_SIG_new(), ECDSA_SIG_free);
  return key && signature && ECDSA_SIG_set0(signature.get(), NewNumber(r), NewNumber(s)) &&
         ECDSA_do_verify(hash.data(), hash.size(), signature.get(), key.get()) == 1;
}

}  // namespace cv::p256
