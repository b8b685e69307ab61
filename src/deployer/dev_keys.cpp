#include "deployer/dev_keys.h"

namespace cv::deployer::devkeys {
namespace {

constexpr const char* kTessaranRoleNames[] = {
    "tessaran-deployer",        "tessaran-proxy-admin-owner",
    "tessaran-config-guardian", "tessaran-protocol-versions-owner",
    "dependency-set-manager",
};

constexpr const char* kChainRoleNames[] = {
    "deployer",
    "proposer",
    "batcher",
    "sequencer-p2p",
    "challenger",
    "l2-proxy-admin-owner",
    "l1-proxy-admin-owner",
    "base-fee-vault-recipient",
    "l1-fee-vault-recipient",
    "sequencer-fee-vault-recipient",
    "system-config-owner",
};

std::string NameIn(std::span<const char* const> names, std::string_view family, uint64_t role) {
  return role < names.size() ? names[role] : fmt::format("unknown-{}-{}", family, role);
}

}  // namespace

std::string RoleName(TessaranOperatorRole role) {
  return NameIn(kTessaranRoleNames, "tessaran", role);
}

std::string RoleName(ChainOperatorRole role) { return NameIn(kChainRoleNames, "operator", role); }

Key TessaranOperatorKey(const BigInt& chain_id, TessaranOperatorRole role) {
  return {fmt::format("m/44'/60'/1'/{}/{}", chain_id, uint64_t{role}),
          fmt::format("tessaran({})-{}", chain_id, RoleName(role))};
}

Key ChainOperatorKey(const BigInt& chain_id, ChainOperatorRole role) {
  return {fmt::format("m/44'/60'/2'/{}/{}", chain_id, uint64_t{role}),
          fmt::format("chain({})-{}", chain_id, RoleName(role))};
}

Result<MnemonicDevKeys> MnemonicDevKeys::New(std::string_view mnemonic,
                                             const Environment& environment) {
  return MnemonicDevKeys(
      CV_TRY(accounts::HDWallet::NewFromMnemonic(mnemonic, environment), "invalid mnemonic"));
}

Result<crypto::PrivateKey> MnemonicDevKeys::Secret(const Key& key) const {
  return CV_TRY(wallet_.PrivateKey(key.HDPath),
                "failed to derive key of path {} (key description: {})", key.HDPath, key);
}

Result<Address> MnemonicDevKeys::Address(const Key& key) const {
  return crypto::PubkeyToAddress(CV_TRY(Secret(key)).Public());
}

}  // namespace cv::deployer::devkeys
