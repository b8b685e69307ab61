/*
 * Places the deposit contract in a genesis allocation. The embedded code must match a fixed hash
 * before the allocation is touched, and the storage is computed here because no constructor runs
 * for a genesis account.
 */
#include "genesis/beacon_deposit.h"

#include "base/keccak.h"
#include "crypto/digests.h"
#include "generated/BeaconDepositCode.h"

namespace cv::genesis {
namespace {

constexpr Hash kCodeHash =
    HexToHash("0x2034f79e0e33b0ae6bef948532021baceb116adf2616478703bec6b17329f1cc");

constexpr uint64_t kTreeDepth = 32;
constexpr uint64_t kZeroHashesSlot = 0x21;

/// What the contract's constructor stores: the root of an empty subtree of each height.
chain::Storage ZeroHashes() {
  chain::Storage storage;
  Hash root;
  // Height 0 is the zero hash, which an absent slot already reads as. Heights 1 to 31 fill slots
  // 0x22 to 0x40.
  for (uint64_t height = 1; height < kTreeDepth; ++height) {
    root = crypto::Sha256(Concat(root, root));
    storage[U256ToHash(kZeroHashesSlot + height)] = root;
  }
  return storage;
}

}  // namespace

Status InsertEmptyBeaconDepositContract(Genesis& genesis, const Address& address) {
  Bytes code = FromHex(embedded::BeaconDepositCode());
  if (const Hash hash = Keccak256(code); hash != kCodeHash) {
    return Errorf("failed to read beacon deposit contract definition: code hash is {}, not {}",
                  hash, kCodeHash);
  }

  genesis.Alloc[address] = {
      .Code = std::move(code), .Storage = ZeroHashes(), .Balance = 0, .Nonce = 1};
  return {};
}

}  // namespace cv::genesis
