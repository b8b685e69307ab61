// How a key store keeps its wallets in step with its accounts, and tells its subscribers.

#include "accounts/keystore/key_store.h"
#include "accounts/keystore/wallet.h"
#include "base/mutex.h"

namespace cv::keystore {

using accounts::WalletEvent;
using enum accounts::WalletEventType;

std::vector<std::shared_ptr<accounts::Wallet>> KeyStore::Wallets() {
  RefreshWallets();

  const MutexLock lock(mutex_);
  return wallets_;
}

event::SubscriptionPtr KeyStore::Subscribe(Channel<WalletEvent>& channel) {
  const MutexLock lock(mutex_);
  event::SubscriptionPtr subscription = subscriptions_.Track(feed_.Subscribe(channel));
  if (!std::exchange(updating_, true)) {
    updater_ = std::jthread([this] { RefreshWhileSubscribed(); });
  }
  return subscription;
}

void KeyStore::RefreshWallets() {
  for (const WalletEvent& event : MergeWallets()) {
    feed_.Send(event);
  }
}

/// Walks the accounts and the wallets side by side; both are in the order of their URLs.
std::vector<WalletEvent> KeyStore::MergeWallets() {
  const MutexLock lock(mutex_);
  const auto old = std::exchange(wallets_, {});
  auto next = old.begin();

  std::vector<WalletEvent> events;
  for (const Account& account : cache_.Accounts()) {
    for (; next != old.end() && (*next)->URL() < account.URL; ++next) {
      events.push_back({*next, WalletDropped});
    }

    // A file whose address has changed fits neither branch: it loses its wallet in this pass, and
    // gets a new one in the next.
    if (next == old.end() || (*next)->URL() > account.URL) {
      wallets_.push_back(NewWallet(account, *this));
      events.push_back({wallets_.back(), WalletArrived});
    } else if ((*next)->Contains(account)) {
      wallets_.push_back(*next++);
    }
  }
  for (; next != old.end(); ++next) {
    events.push_back({*next, WalletDropped});
  }
  return events;
}

void KeyStore::RefreshWhileSubscribed() {
  for (;;) {
    (void)cache_.Changes().Receive(lifetime_.WithTimeout(kWalletRefreshCycle));
    RefreshWallets();

    const MutexLock lock(mutex_);
    if (subscriptions_.Count() == 0) {
      updating_ = false;
      return;
    }
  }
}

}  // namespace cv::keystore
