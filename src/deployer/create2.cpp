/*
 * Derives from a transaction's target and data alone, without asking a node, where the
 * deterministic deployer creates its contract.
 */
#include "deployer/create2.h"

#include <algorithm>

#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "script/addresses.h"

namespace cv::deployer {

std::optional<Address> Create2Target(const std::optional<Address>& to, ByteView data) {
  // An absent `to` compares unequal as well. Data of exactly 32 bytes passes, and its init code is
  // then empty.
  if (to != script::DeterministicDeployerAddress || data.size() < kCreate2SaltSize) {
    return std::nullopt;
  }
  FixedBytes<32> salt;
  std::ranges::copy(data.first(kCreate2SaltSize), salt.begin());
  return crypto::CreateAddress2(script::DeterministicDeployerAddress, salt,
                                Keccak256(data.subspan(kCreate2SaltSize)));
}

std::optional<Hash> Create2Salt(const std::optional<Address>& to, ByteView data) {
  // Passing this check also guarantees the 32 bytes that are read next.
  if (!Create2Target(to, data)) {
    return std::nullopt;
  }
  return BytesToHash(data.first(kCreate2SaltSize));
}

}  // namespace cv::deployer
