#include "genesis/dev_accounts.h"

#include "accounts/hd_wallet.h"
#include "base/settings.h"

namespace cv::genesis {
namespace {

constexpr size_t kFundedAccounts = 23;
constexpr size_t kSoughtAccounts = 30;

/// The first `kSoughtAccounts` accounts of the build's phrase. No variable reaches the wallet: the
/// scripts fund these whatever the environment, so the accounts must not depend on it either.
const Result<std::vector<Address>>& FirstAccounts() {
  static const auto accounts = []() -> Result<std::vector<Address>> {
    const Environment none = [](const std::string&) { return std::nullopt; };
    const auto wallet =
        CV_TRY(accounts::HDWallet::NewFromMnemonic(settings::DevMnemonic(none), none),
               "failed to create wallet");

    std::vector<Address> addresses;
    for (size_t index = 0; index < kSoughtAccounts; ++index) {
      const auto key = CV_TRY(wallet.PrivateKey(fmt::format("m/44'/60'/0'/0/{}", index)));
      addresses.push_back(crypto::PubkeyToAddress(key.Public()));
    }
    return addresses;
  }();
  return accounts;
}

}  // namespace

Result<std::vector<Address>> DevAccounts() {
  return FirstAccounts().transform([](const std::vector<Address>& accounts) {
    return std::vector<Address>(accounts.begin(), accounts.begin() + kFundedAccounts);
  });
}

Result<bool> HasAnyDevAccounts(const chain::GenesisAlloc& alloc) {
  return FirstAccounts().transform([&](const std::vector<Address>& accounts) {
    return std::ranges::any_of(accounts, [&](const Address& each) { return alloc.contains(each); });
  });
}

}  // namespace cv::genesis
