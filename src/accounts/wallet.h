#pragma once

#include "accounts/account.h"
#include "accounts/derivation_path.h"
#include "chain/transaction.h"
#include "crypto/signature.h"

namespace cv::accounts {

/// Tells a wallet which of the accounts that it could derive have been used.
class ChainStateReader {
 public:
  virtual ~ChainStateReader() = default;

  virtual Result<BigInt> BalanceAt(const Address& account) = 0;
  virtual Result<uint64_t> NonceAt(const Address& account) = 0;
};

/// Holds the keys of some accounts. Signing fails with `ErrUnknownAccount` for any other, and with
/// an `AuthNeededError` for one that is locked.
class Wallet {
 public:
  virtual ~Wallet() = default;

  virtual accounts::URL URL() const = 0;

  /// A text for people, such as whether the wallet is locked.
  virtual Result<std::string> Status() const = 0;

  virtual cv::Status Open(std::string_view passphrase) = 0;
  virtual cv::Status Close() = 0;

  virtual std::vector<Account> Accounts() const = 0;
  virtual bool Contains(const Account& account) const = 0;

  /// With `pin`, the account joins `Accounts`.
  virtual Result<Account> Derive(const DerivationPath& path, bool pin) = 0;

  /// Has the wallet look for used accounts from each of `bases` on.
  virtual void SelfDerive(std::span<const DerivationPath> bases,
                          std::shared_ptr<ChainStateReader> chain) = 0;

  virtual Result<crypto::Signature> SignData(const Account& account, std::string_view mime_type,
                                             ByteView data) = 0;
  virtual Result<crypto::Signature> SignDataWithPassphrase(const Account& account,
                                                           std::string_view passphrase,
                                                           std::string_view mime_type,
                                                           ByteView data) = 0;

  // Both sign the `TextHash` of the text.
  virtual Result<crypto::Signature> SignText(const Account& account, ByteView text) = 0;
  virtual Result<crypto::Signature> SignTextWithPassphrase(const Account& account,
                                                           std::string_view passphrase,
                                                           ByteView text) = 0;

  // Without a chain id, the signature is valid on every chain.
  virtual Result<chain::Transaction> SignTx(const Account& account, const chain::Transaction& tx,
                                            const std::optional<BigInt>& chain_id) = 0;
  virtual Result<chain::Transaction> SignTxWithPassphrase(
      const Account& account, std::string_view passphrase, const chain::Transaction& tx,
      const std::optional<BigInt>& chain_id) = 0;
};

enum class WalletEventType { WalletArrived, WalletOpened, WalletDropped };

struct WalletEvent {
  std::shared_ptr<accounts::Wallet> Wallet;
  WalletEventType Kind = WalletEventType::WalletArrived;
};

}  // namespace cv::accounts
