#include "genesis/dev_accounts.h"

#include "accounts/hd_wallet.h"
#include "base/settings.h"

namespace cv::genesis {
namespace {

constexpr size_t kFundedAccounts = 23;
constexpr size_t kSoughtAccounts = 30;

Result<std::vector<Address>> FirstAccounts(size_t count, const Environment& environment) {
  const auto wallet =
      CV_TRY(accounts::HDWallet::NewFromMnemonic(settings::DevMnemonic(environment), environment),
             "failed to create wallet");

  std::vector<Address> addresses;
  for (size_t index = 0; index < count; ++index) {
    const auto key = CV_TRY(wallet.PrivateKey(fmt::format("m/44'/60'/0'/0/{}", index)));
    addresses.push_back(crypto::PubkeyToAddress(key.Public()));
  }
  return addresses;
}

}  // namespace

Result<std::vector<Address>> DevAccounts() {
  static const auto accounts =
      FirstAccounts(kFundedAccounts, [](const std::string&) { return std::nullopt; });
  return accounts;
}

Result<bool> HasAnyDevAccounts(const chain::GenesisAlloc& alloc, const Environment& environment) {
  const std::vector<Address> accounts = CV_TRY(FirstAccounts(kSoughtAccounts, environment));
  return std::ranges::any_of(accounts, [&](const Address& each) { return alloc.contains(each); });
}

}  // namespace cv::genesis
