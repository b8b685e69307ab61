/*
 * Presents a single key store account through the general wallet interface. Each signing method
 * first checks that the caller's account is the one held here, then passes a digest, or the whole
 * transaction, to the store. The plain variants give the store no passphrase and the others pass
 * theirs along. No lock state is kept here, so every answer about it comes from the store.
 */
#include "accounts/keystore/wallet.h"

#include "accounts/keystore/key_store.h"
#include "base/keccak.h"

namespace cv::keystore {
namespace {

using accounts::DerivationPath;
using chain::Transaction;
using crypto::Signature;

class KeyStoreWallet final : public accounts::Wallet {
 public:
  // The store is kept by reference, so it must outlive the wallet and every shared pointer to it.
  KeyStoreWallet(Account account, KeyStore& store) : account_(std::move(account)), store_(store) {}

  accounts::URL URL() const override { return account_.URL; }

  // Asked of the store at each call, so the text follows later locking and unlocking.
  Result<std::string> Status() const override {
    return std::string(store_.IsUnlocked(account_.Address) ? "Unlocked" : "Locked");
  }

  // Succeeds whatever the passphrase, which is not looked at: opening the wallet does not unlock
  // the account.
  cv::Status Open(std::string_view) override { return {}; }
  cv::Status Close() override { return {}; }

  std::vector<Account> Accounts() const override { return {account_}; }

  // Accepts the account in full, or one with nothing but the address set, so callers that know
  // just the address can still sign.
  bool Contains(const Account& account) const override {
    return account == account_ || account == Account{.Address = account_.Address};
  }

  Result<Account> Derive(const DerivationPath&, bool) override { return accounts::ErrNotSupported; }

  void SelfDerive(std::span<const DerivationPath>,
                  std::shared_ptr<accounts::ChainStateReader>) override {}

  // The MIME type has no influence: the bytes are hashed as they are, whereas `SignText` goes
  // through `TextHash`.
  Result<Signature> SignData(const Account& account, std::string_view, ByteView data) override {
    CV_TRY(CheckContains(account));
    return store_.SignHash(account, Keccak256(data));
  }

  Result<Signature> SignDataWithPassphrase(const Account& account, std::string_view passphrase,
                                           std::string_view, ByteView data) override {
    CV_TRY(CheckContains(account));
    return store_.SignHashWithPassphrase(account, passphrase, Keccak256(data));
  }

  Result<Signature> SignText(const Account& account, ByteView text) override {
    CV_TRY(CheckContains(account));
    return store_.SignHash(account, accounts::TextHash(text));
  }

  Result<Signature> SignTextWithPassphrase(const Account& account, std::string_view passphrase,
                                           ByteView text) override {
    CV_TRY(CheckContains(account));
    return store_.SignHashWithPassphrase(account, passphrase, accounts::TextHash(text));
  }

  Result<Transaction> SignTx(const Account& account, const Transaction& tx,
                             const std::optional<BigInt>& chain_id) override {
    CV_TRY(CheckContains(account));
    return store_.SignTx(account, tx, chain_id);
  }

  Result<Transaction> SignTxWithPassphrase(const Account& account, std::string_view passphrase,
                                           const Transaction& tx,
                                           const std::optional<BigInt>& chain_id) override {
    CV_TRY(CheckContains(account));
    return store_.SignTxWithPassphrase(account, passphrase, tx, chain_id);
  }

 private:
  // Turns a mismatch into an error that `CV_TRY` returns before the store is reached.
  cv::Status CheckContains(const Account& account) const {
    return Contains(account) ? cv::Status() : accounts::ErrUnknownAccount;
  }

  const Account account_;
  KeyStore& store_;
};

}  // namespace

std::shared_ptr<accounts::Wallet> NewWallet(Account account, KeyStore& store) {
  return std::make_shared<KeyStoreWallet>(std::move(account), store);
}

}  // namespace cv::keystore
