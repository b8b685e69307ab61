#pragma once

#include <typeindex>

#include "accounts/event/feed.h"
#include "accounts/event/scope.h"
#include "accounts/keystore/account_cache.h"
#include "accounts/keystore/key_storage.h"
#include "accounts/keystore/unlocked_keys.h"
#include "accounts/wallet.h"
#include "base/mutex.h"

namespace cv::keystore {

/// Comes with an `Account` that has only the address.
inline constexpr FixedError ErrAccountAlreadyExists{"account already exists"};

/// The longest time between two refreshes of the wallets while anyone subscribes.
inline constexpr std::chrono::seconds kWalletRefreshCycle(3);

/// A folder of encrypted keys. An operation with a passphrase takes a partial account, as `Find`
/// does, and pays for a key derivation. Any thread may use a store.
class KeyStore {
 public:
  /// The folder is made when the first key is stored.
  explicit KeyStore(KeyStorage storage, Clock& clock = Clock::System());

  /// Ends the subscriptions and wipes the unlocked keys. The store's wallets are unusable after.
  ~KeyStore();

  /// One for each account, in the order of their URLs.
  std::vector<std::shared_ptr<accounts::Wallet>> Wallets();

  /// Announces the wallets that arrive or are dropped from now on. A full channel holds up the
  /// operation that causes an event. The channel must last until the subscription ends.
  [[nodiscard]] event::SubscriptionPtr Subscribe(Channel<accounts::WalletEvent>& channel);

  // See `AccountCache`.
  std::vector<Account> Accounts() { return cache_.Accounts(); }
  bool HasAddress(const Address& address) { return cache_.HasAddress(address); }
  Result<Account> Find(const Account& account) { return cache_.Find(account); }

  Result<Account> NewAccount(std::string_view passphrase);

  // Both fail with `ErrAccountAlreadyExists` for an address that the store has.
  Result<Account> Import(std::string key_file, std::string_view passphrase,
                         std::string_view new_passphrase);
  Result<Account> ImportECDSA(const crypto::PrivateKey& key, std::string_view passphrase);

  /// Stores the key of a presale wallet under the same passphrase.
  Result<Account> ImportPreSaleKey(std::string document, std::string_view passphrase);

  /// The account's key file under another passphrase. Nothing is written.
  Result<std::string> Export(const Account& account, std::string_view passphrase,
                             std::string_view new_passphrase);

  /// Changes the passphrase of the account's file.
  Status Update(const Account& account, std::string_view passphrase,
                std::string_view new_passphrase);

  /// Removes the account's file. An unlocked key stays unlocked.
  Status Delete(const Account& account, std::string_view passphrase);

  /// Keeps the key in memory for `timeout` from now, or until `Lock` if that is not positive. A
  /// key that was unlocked without a timeout stays so.
  Status TimedUnlock(const Account& account, std::string_view passphrase, Duration timeout);
  Status Unlock(const Account& account, std::string_view passphrase);
  void Lock(const Address& address) { unlocked_.Remove(address); }
  bool IsUnlocked(const Address& address) const { return unlocked_.Get(address).has_value(); }

  // Both look at the address alone, and fail with `ErrLocked` unless it is unlocked.
  Result<crypto::Signature> SignHash(const Account& account, ByteView hash) const;
  Result<chain::Transaction> SignTx(const Account& account, const chain::Transaction& tx,
                                    const std::optional<BigInt>& chain_id) const;

  // Neither uses or leaves an unlocked key.
  Result<crypto::Signature> SignHashWithPassphrase(const Account& account,
                                                   std::string_view passphrase, ByteView hash);
  Result<chain::Transaction> SignTxWithPassphrase(const Account& account,
                                                  std::string_view passphrase,
                                                  const chain::Transaction& tx,
                                                  const std::optional<BigInt>& chain_id);

 private:
  struct Decrypted {
    keystore::Account Account;
    keystore::Key Key;
  };

  Result<Decrypted> GetDecryptedKey(const Account& account, std::string_view passphrase);
  Result<Account> StoreUnlessKnown(const Key& key, std::string_view passphrase);
  Result<Account> Store(const Key& key, std::string_view passphrase);

  void RefreshWallets();
  std::vector<accounts::WalletEvent> MergeWallets();
  void RefreshWhileSubscribed();

  const KeyStorage storage_;
  const Context lifetime_;
  AccountCache cache_;
  UnlockedKeys unlocked_;
  event::Feed<accounts::WalletEvent> feed_;
  event::SubscriptionScope subscriptions_;

  /// Makes one step of looking for an address and storing its key, so that two imports of one key
  /// can't both store it. It guards no member; the cache has a lock of its own.
  Mutex import_mutex_ ABSL_ACQUIRED_BEFORE(mutex_);

  /// Guards the members below. Taken before the cache's own, and never held while events are sent.
  Mutex mutex_;
  std::vector<std::shared_ptr<accounts::Wallet>> wallets_ ABSL_GUARDED_BY(mutex_);
  bool updating_ ABSL_GUARDED_BY(mutex_) = false;
  std::jthread updater_;
};

/// Tells a key store from other sources of wallets at run time.
inline std::type_index KeyStoreType() { return typeid(KeyStore); }

}  // namespace cv::keystore
