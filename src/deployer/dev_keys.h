#pragma once

#include "accounts/hd_wallet.h"

/// Keys for development and tests: one for each role on each chain, all from one mnemonic.
namespace cv::deployer::devkeys {

/// The roles that a federation of chains shares.
enum TessaranOperatorRole : uint64_t {
  TessaranDeployerKey,
  TessaranProxyAdminOwner,
  TessaranConfigGuardianKey,
  TessaranProtocolVersionsOwner,
  DependencySetManagerKey,
};

/// The roles of one chain.
enum ChainOperatorRole : uint64_t {
  DeployerRole,
  ProposerRole,
  BatcherRole,
  SequencerP2PRole,
  ChallengerRole,
  L2ProxyAdminOwnerRole,
  L1ProxyAdminOwnerRole,
  BaseFeeVaultRecipientRole,
  L1FeeVaultRecipientRole,
  SequencerFeeVaultRecipientRole,
  SystemConfigOwner,
};

std::string RoleName(TessaranOperatorRole role);
std::string RoleName(ChainOperatorRole role);

/// Which key is meant.
struct Key {
  std::string HDPath;
  std::string Description;

  const std::string& String() const { return Description; }
};

Key TessaranOperatorKey(const BigInt& chain_id, TessaranOperatorRole role);
Key ChainOperatorKey(const BigInt& chain_id, ChainOperatorRole role);

class MnemonicDevKeys {
 public:
  static Result<MnemonicDevKeys> New(std::string_view mnemonic,
                                     const Environment& environment = SystemEnvironment);

  /// Both fail for a chain id beyond 32 bits, which no derivation path can hold.
  Result<crypto::PrivateKey> Secret(const Key& key) const;
  Result<cv::Address> Address(const Key& key) const;

 private:
  explicit MnemonicDevKeys(const accounts::HDWallet& wallet) : wallet_(wallet) {}

  accounts::HDWallet wallet_;
};

}  // namespace cv::deployer::devkeys
