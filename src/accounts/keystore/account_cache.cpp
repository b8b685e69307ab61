/*
 * Answers which accounts a key folder holds from two indexes kept in step, one by URL and one by
 * address. Each question takes the lock and calls `MaybeReload`, which scans the folder unless a
 * watcher is running or the last attempt is too recent. A scan asks `FileCache` which files
 * changed and reads only those again. `Add` and `Delete` alter the indexes and the file list
 * together.
 */
#include "accounts/keystore/account_cache.h"

#include "accounts/keystore/key_file.h"
#include "base/json/decode.h"
#include "base/log/logger.h"

namespace cv::keystore {
namespace {

struct AddressJSON {
  std::string Address;
};
CV_RECORD(AddressJSON, CV_CAMEL_FIELD(Address));

/// The errors go to the log, so they quote nothing: a stray file may well hold a bare key.
Result<Address> DecodeAddress(std::string content) {
  AddressJSON file;
  const auto first = json::ParseFirst(std::move(content));
  if (!first || !json::DecodeInto(first->first, file)) {
    return Error("malformed key file");
  }

  const Address address = HexToAddress(file.Address);
  // Zero is refused because `Find` and `Candidates` take it to mean any address.
  if (address.IsZero()) {
    return Error("missing or zero address");
  }
  return address;
}

std::optional<Account> ReadAccount(const Path& path) {
  Result<std::string> content = ReadFile(path, kMaxKeyFileSize);
  if (!content) {
    log::Trace("Failed to open keystore file", "path", path, "err", content);
    return std::nullopt;
  }

  const Result<Address> address = DecodeAddress(*std::move(content));
  if (!address) {
    log::Debug("Failed to decode keystore key", "path", path, "err", address);
    return std::nullopt;
  }
  return Account{*address, KeyFileURL(path)};
}

}  // namespace

std::string AmbiguousAddrError::String() const {
  std::vector<std::string_view> paths;
  paths.reserve(Matches.size());
  for (const Account& match : Matches) {
    paths.emplace_back(match.URL.Path);
  }
  return fmt::format("multiple keys match address ({})", fmt::join(paths, ", "));
}

std::vector<Account> AccountCache::Accounts() {
  const MutexLock lock(mutex_);
  MaybeReload();
  return Candidates(Address());
}

bool AccountCache::HasAddress(const Address& address) {
  const MutexLock lock(mutex_);
  MaybeReload();
  return by_address_.contains(address);
}

Result<Account> AccountCache::Find(Account wanted) {
  const MutexLock lock(mutex_);
  MaybeReload();
  std::vector<Account> matches = Candidates(wanted.Address);

  if (!wanted.URL.Path.empty()) {
    if (!Contains(wanted.URL.Path, "/")) {
      wanted.URL.Path = folder_ / wanted.URL.Path;
    }
    if (const auto match = std::ranges::find(matches, wanted.URL, &Account::URL);
        match != matches.end()) {
      return *match;
    }
    // With a nonzero address, a URL that fits nothing isn't final: the search goes on by address
    // alone. With a zero one, `matches` holds every account, so going on would ignore the URL.
    if (wanted.Address.IsZero()) {
      return ErrNoMatch;
    }
  }

  if (matches.empty()) {
    return ErrNoMatch;
  }
  if (matches.size() > 1) {
    return ErrorFrom(AmbiguousAddrError{wanted.Address, std::move(matches)});
  }
  return matches.front();
}

void AccountCache::Add(const Account& account) {
  const MutexLock lock(mutex_);
  Insert(account);
  // The next scan then doesn't count the file as created, though it still reads it again if it is
  // newer than all that the last scan saw.
  files_.Remember(account.URL.Path);
}

void AccountCache::Delete(const Account& account) {
  const MutexLock lock(mutex_);
  Erase(account.URL);
  files_.Forget(account.URL.Path);
}

void AccountCache::MaybeReload() {
  if ((watcher_ && watcher_->IsRunning()) || clock_.Now() < next_reload_) {
    return;
  }
  // Counts failed attempts too. If the folder can't be watched, a question 1.5 seconds after a
  // scan is answered from memory, and one after 2 seconds scans again.
  next_reload_ = clock_.After(kMinReloadInterval);
  // Starts ahead of the scan, so that a change made during the scan isn't missed. The callback
  // waits for the lock held here.
  watcher_ = Watcher::Start(folder_, clock_, [this] {
    const MutexLock lock(mutex_);
    ScanAccounts();
  });
  ScanAccounts();
}

void AccountCache::ScanAccounts() {
  const Result<FileChanges> changes = files_.Scan(folder_);
  if (!changes) {
    log::Debug("Failed to reload keystore contents", "err", changes);
    return;
  }
  if (changes->Empty()) {
    return;
  }

  const TimePoint started = clock_.Now();
  for (const Path& path : changes->Created) {
    Reread(path);
  }
  for (const Path& path : changes->Deleted) {
    Erase(KeyFileURL(path));
  }
  for (const Path& path : changes->Updated) {
    Reread(path);
  }
  changes_.TrySend({});
  log::Trace("Handled keystore changes", "time", clock_.Now() - started);
}

void AccountCache::Reread(const Path& path) {
  if (const std::optional<Account> account = ReadAccount(path)) {
    Insert(*account);
  } else {
    // A file that no longer reads as a key file must not leave its former account behind.
    Erase(KeyFileURL(path));
  }
}

void AccountCache::Insert(const Account& account) {
  // A rewritten file may name another address. If it went from A to B, `all_` still gives A here,
  // and the URL leaves A's set before it joins B's.
  Erase(account.URL);
  all_.emplace(account.URL, account.Address);
  by_address_[account.Address].insert(account.URL);
}

void AccountCache::Erase(const accounts::URL& url) {
  if (const auto erased = all_.extract(url)) {
    std::set<accounts::URL>& urls = by_address_[erased.mapped()];
    urls.erase(url);
    // `HasAddress` asks only whether the address has an entry, so an empty set would count as an
    // account.
    if (urls.empty()) {
      by_address_.erase(erased.mapped());
    }
  }
}

/// The accounts of an address, or all of them for the zero address.
std::vector<Account> AccountCache::Candidates(const Address& address) const {
  std::vector<Account> candidates;
  if (address.IsZero()) {
    for (const auto& [url, owner] : all_) {
      candidates.push_back({owner, url});
    }
  } else if (const auto found = by_address_.find(address); found != by_address_.end()) {
    for (const accounts::URL& url : found->second) {
      candidates.push_back({address, url});
    }
  }
  return candidates;
}

}  // namespace cv::keystore
