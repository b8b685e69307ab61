#pragma once

#include "accounts/account.h"
#include "accounts/derivation_path.h"
#include "base/environment.h"
#include "crypto/keys.h"

namespace cv::accounts {

/// Derives keys from a seed along BIP-32 paths. Immutable, so threads may share one.
///
/// Below about one key in 256, a hardened child differs from BIP-32's: the parent's leading zero
/// bytes are moved to its end. Stored addresses depend on that, so the standard step is taken only
/// if `kStandardStepVariable` is set, and not empty, when the wallet is made.
class HDWallet {
 public:
  static constexpr char kStandardStepVariable[] = "EXEN_CORE_HDWALLET_FIX_ISSUE_179";

  static Result<HDWallet> NewFromMnemonic(std::string_view mnemonic,
                                          const Environment& environment = SystemEnvironment);

  /// Takes 16 to 64 bytes.
  static Result<HDWallet> NewFromSeed(ByteView seed,
                                      const Environment& environment = SystemEnvironment);

  Result<crypto::PrivateKey> PrivateKey(const DerivationPath& path) const;
  Result<crypto::PrivateKey> PrivateKey(std::string_view path) const;

  /// Only the path of the account's URL counts.
  Result<crypto::PrivateKey> PrivateKey(const Account& account) const {
    return PrivateKey(account.URL.Path);
  }

 private:
  /// A private key and then its chain code.
  using ExtendedKey = crypto::Secret<64>;

  HDWallet(const ExtendedKey& master, bool standard_step)
      : master_(master), standard_step_(standard_step) {}

  static Result<ExtendedKey> Child(const ExtendedKey& parent, uint32_t index, bool standard_step);

  ExtendedKey master_;
  bool standard_step_;
};

}  // namespace cv::accounts
