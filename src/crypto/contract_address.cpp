/*
 * Hashes a creator together with its nonce, or with a salt and code hash, into an address.
 */
#include "crypto/contract_address.h"

#include "base/keccak.h"
#include "codec/rlp/encode.h"

namespace cv::crypto {

Address CreateAddress(const Address& sender, uint64_t nonce) {
  return BytesToAddress(Keccak256(Must(rlp::EncodeToBytes(std::tie(sender, nonce)))));
}

Address CreateAddress2(const Address& sender, const FixedBytes<32>& salt, ByteView init_hash) {
  constexpr uint8_t kPrefix[] = {0xFF};
  // The preimage is 1 + 20 + 32 bytes plus `init_hash`.
  return BytesToAddress(Keccak256(kPrefix, sender, salt, init_hash));
}

}  // namespace cv::crypto
