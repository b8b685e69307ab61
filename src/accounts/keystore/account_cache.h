#pragma once

#include <map>

#include "accounts/account.h"
#include "accounts/keystore/file_cache.h"
#include "accounts/keystore/watcher.h"
#include "base/channel.h"
#include "base/mutex.h"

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
  // The lock is held for a whole scan, so that nobody sees a rewritten file as missing, and two
  // scans cannot overtake each other.
  void MaybeReload() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void ScanAccounts() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Reread(const Path& path) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Insert(const Account& account) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Erase(const accounts::URL& url) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  std::vector<Account> Candidates(const Address& address) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const Path folder_;
  Clock& clock_;
  Signal changes_{1};

  Mutex mutex_;
  std::map<accounts::URL, Address> all_ ABSL_GUARDED_BY(mutex_);
  std::map<Address, std::set<accounts::URL>> by_address_ ABSL_GUARDED_BY(mutex_);
  FileCache files_ ABSL_GUARDED_BY(mutex_);
  TimePoint next_reload_ ABSL_GUARDED_BY(mutex_) = TimePoint::min();
  std::unique_ptr<Watcher> watcher_
      ABSL_GUARDED_BY(mutex_);  // Last, so that its thread ends first.
};

}  // namespace cv::keystore
