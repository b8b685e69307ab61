/*
 * Manages a folder of encrypted keys: creating, importing, exporting, deleting, unlocking and
 * signing. Operations with a passphrase on a stored account go through GetDecryptedKey, which
 * finds the account in the cache and decrypts its file. New keys end in Store, which writes the
 * file, then updates the cache, then refreshes the wallets. Signing without a passphrase takes the
 * key from the unlocked table, which TimedUnlock fills and Update and Delete leave alone.
 */
#include "accounts/keystore/key_store.h"

#include <unistd.h>

#include "accounts/keystore/presale.h"
#include "chain/signer.h"

namespace cv::keystore {
namespace {

/// Accounts carry their paths, which must hold wherever the process goes later.
KeyStorage WithAbsolutePath(KeyStorage storage) {
  std::error_code error;
  // If the absolute path can't be determined, the path stays as it was given.
  if (const Path absolute = std::filesystem::absolute(storage.KeysDirPath, error); !error) {
    storage.KeysDirPath = absolute.lexically_normal();
  }
  return storage;
}

}  // namespace

// The cache takes its path from storage_, which is declared first and so is already set. The
// refresh waits for the body, when every member it uses exists.
KeyStore::KeyStore(KeyStorage storage, Clock& clock)
    : storage_(WithAbsolutePath(std::move(storage))),
      lifetime_(clock),
      cache_(storage_.KeysDirPath, clock),
      unlocked_(clock) {
  RefreshWallets();
}

// updater_ is the last member, so its thread is joined first, while the cache and the feed still
// exist. The thread's loop does not look at the stop request of std::jthread, so both calls must
// come before that join.
KeyStore::~KeyStore() {
  // Either may be what the updater waits for.
  lifetime_.Cancel();
  subscriptions_.Close();
}

Result<Account> KeyStore::NewAccount(std::string_view passphrase) {
  return Store(CV_TRY(NewKey()), passphrase);
}

Result<Account> KeyStore::Import(std::string key_file, std::string_view passphrase,
                                 std::string_view new_passphrase) {
  return StoreUnlessKnown(CV_TRY(DecryptKey(std::move(key_file), passphrase)), new_passphrase);
}

Result<Account> KeyStore::ImportECDSA(const crypto::PrivateKey& key, std::string_view passphrase) {
  return StoreUnlessKnown(NewKeyFromECDSA(key), passphrase);
}

Result<Account> KeyStore::ImportPreSaleKey(std::string document, std::string_view passphrase) {
  Key key = CV_TRY(DecryptPreSaleKey(std::move(document), passphrase));
  // DecryptPreSaleKey leaves the identifier all zero, so the key gets a random one before it is
  // stored.
  key.Id = CV_TRY(UUID::Random());
  return Store(key, passphrase);
}

Result<std::string> KeyStore::Export(const Account& account, std::string_view passphrase,
                                     std::string_view new_passphrase) {
  const Key key = CV_TRY(GetDecryptedKey(account, passphrase)).Key;
  return EncryptKey(key, new_passphrase, storage_.Cost);
}

Status KeyStore::Update(const Account& account, std::string_view passphrase,
                        std::string_view new_passphrase) {
  const auto [found, key] = CV_TRY(GetDecryptedKey(account, passphrase));
  // The new file takes the old one's path, so the account keeps its URL and the wallets need no
  // refresh.
  return storage_.StoreKey(found.URL.Path, key, new_passphrase);
}

Status KeyStore::Delete(const Account& account, std::string_view passphrase) {
  // The key is decrypted only to prove that the passphrase is right.
  const Account found = CV_TRY(GetDecryptedKey(account, passphrase)).Account;
  if (unlink(found.URL.Path.c_str()) < 0) {
    // Building the message may change errno, so it is saved first.
    const int code = errno;
    return SystemError("remove " + found.URL.Path, code);
  }
  cache_.Delete(found);
  RefreshWallets();
  return {};
}

Status KeyStore::TimedUnlock(const Account& account, std::string_view passphrase,
                             Duration timeout) {
  unlocked_.Add(CV_TRY(GetDecryptedKey(account, passphrase)).Key, timeout);
  return {};
}

Status KeyStore::Unlock(const Account& account, std::string_view passphrase) {
  // Zero means no deadline to UnlockedKeys::Add.
  return TimedUnlock(account, passphrase, Duration::zero());
}

Result<crypto::Signature> KeyStore::SignHash(const Account& account, ByteView hash) const {
  return crypto::Sign(hash, CV_TRY(unlocked_.Get(account.Address)));
}

Result<chain::Transaction> KeyStore::SignTx(const Account& account, const chain::Transaction& tx,
                                            const std::optional<BigInt>& chain_id) const {
  const crypto::PrivateKey key = CV_TRY(unlocked_.Get(account.Address));
  return chain::SignTx(tx, chain::LatestSignerForChainID(chain_id), key);
}

Result<crypto::Signature> KeyStore::SignHashWithPassphrase(const Account& account,
                                                           std::string_view passphrase,
                                                           ByteView hash) {
  return crypto::Sign(hash, CV_TRY(GetDecryptedKey(account, passphrase)).Key.PrivateKey);
}

Result<chain::Transaction> KeyStore::SignTxWithPassphrase(const Account& account,
                                                          std::string_view passphrase,
                                                          const chain::Transaction& tx,
                                                          const std::optional<BigInt>& chain_id) {
  const Key key = CV_TRY(GetDecryptedKey(account, passphrase)).Key;
  return chain::SignTx(tx, chain::LatestSignerForChainID(chain_id), key.PrivateKey);
}

Result<KeyStore::Decrypted> KeyStore::GetDecryptedKey(const Account& account,
                                                      std::string_view passphrase) {
  Account found = CV_TRY(Find(account));
  const Key key = CV_TRY(storage_.GetKey(found.Address, found.URL.Path, passphrase));
  return Decrypted{std::move(found), key};
}

Result<Account> KeyStore::StoreUnlessKnown(const Key& key, std::string_view passphrase) {
  // Held through Store, so imports run one at a time, each for as long as its key derivation
  // takes.
  const MutexLock lock(import_mutex_);
  if (HasAddress(key.Address)) {
    return Error(std::string(ErrAccountAlreadyExists.String()), {ErrAccountAlreadyExists},
                 Account{.Address = key.Address});
  }
  return Store(key, passphrase);
}

Result<Account> KeyStore::Store(const Key& key, std::string_view passphrase) {
  const Path path = storage_.JoinPath(KeyFileName(key.Address, lifetime_.GetClock().Wall()));
  CV_TRY(storage_.StoreKey(path, key, passphrase));

  Account account = {key.Address, KeyFileURL(path)};
  // The refresh builds wallets from the cache's accounts, so the account must be added before it.
  cache_.Add(account);
  RefreshWallets();
  return account;
}

}  // namespace cv::keystore
