#pragma once

#include <map>

#include "accounts/account.h"
#include "accounts/keystore/file_cache.h"
#include "accounts/keystore/watcher.h"
#include "base/channel.h"

namespace cv::keystore {

using accounts::Account;

inline constexpr FixedError ErrNoMatch{"no key for given address or file"};

/// The detail of the error for an account that several files fit.
struct AmbiguousAddrError {
  Address Addr;
  std::vector<Account> Matches;  ///< In the order of their URLs.

  std::string String() const;
};

/// How often a folder that cannot be watched is scanned, at most.
inline constexpr std::chrono::seconds kMinReloadInterval(2);

/// The URL of a key file.
inline accounts::URL KeyFileURL(const Path& path) { return {"keystore", path}; }

/// The accounts that the key files of one folder name, known without decrypting anything. The
/// first question reads the folder and starts to watch it. Any thread may use a cache.
class AccountCache {
 public:
  AccountCache(Path folder, Clock& clock) : folder_(std::move(folder)), clock_(clock) {}

  /// In the order of their URLs.
  std::vector<Account> Accounts();

  bool HasAddress(const Address& address);

  /// The one account that fits a partial one. A zero address fits any; a URL, whose path may be a
  /// bare file name, picks among those that fit.
  Result<Account> Find(Account wanted);

  // These tell the cache at once of a file that the caller has written or removed.
  void Add(const Account& account);
  void Delete(const Account& account);

  /// Raised by every scan that found a change.
  Signal& Changes() { return changes_; }

 private:
  // All of these expect `mutex_` to be held. It is held for a whole scan, so that nobody sees a
  // rewritten file as missing, and two scans cannot overtake each other.
  void MaybeReload();
  void ScanAccounts();
  void Reread(const Path& path);
  void Insert(const Account& account);
  void Erase(const accounts::URL& url);
  std::vector<Account> Candidates(const Address& address) const;

  const Path folder_;
  Clock& clock_;
  Signal changes_{1};

  std::mutex mutex_;
  std::map<accounts::URL, Address> all_;
  std::map<Address, std::set<accounts::URL>> by_address_;
  FileCache files_;
  TimePoint next_reload_ = TimePoint::min();
  std::unique_ptr<Watcher> watcher_;  // Last, so that its thread ends first.
};

}  // namespace cv::keystore
