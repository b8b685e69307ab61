/*
 * Holds decrypted keys in a table under one lock, with a background thread that erases those whose
 * time is up. Add stores a key and wakes the thread, which sleeps until the earliest deadline; Get
 * checks the deadline itself.
 */
#include "accounts/keystore/unlocked_keys.h"

#include "accounts/account.h"

namespace cv::keystore {

void UnlockedKeys::Add(const Key& key, Duration timeout) {
  const MutexLock lock(mutex_);
  // In other cases the new deadline replaces the old: 10 s for a key with 60 s left leaves it 10
  // s.
  if (const auto held = entries_.find(key.Address);
      held != entries_.end() && !held->second.Deadline) {
    return;
  }

  Entry entry = {.Key = key.PrivateKey};
  if (timeout > Duration::zero()) {
    entry.Deadline = lifetime_.GetClock().After(timeout);
    // The thread runs until the table is destroyed, so one start is enough.
    if (!wiper_.joinable()) {
      wiper_ = std::jthread([this] { WipeOnExpiry(); });
    }
  }
  entries_.insert_or_assign(key.Address, entry);
  changed_.notify_all();
}

void UnlockedKeys::Remove(const Address& address) {
  const MutexLock lock(mutex_);
  entries_.erase(address);
}

Result<crypto::PrivateKey> UnlockedKeys::Get(const Address& address) const {
  const MutexLock lock(mutex_);
  const auto held = entries_.find(address);

  // The deadline holds even if the wiper has not had its turn yet.
  if (held == entries_.end() || held->second.IsExpired(lifetime_.Now())) {
    return ErrorFrom(accounts::AuthNeededError{"password or unlock"}, {ErrLocked});
  }
  return held->second.Key;
}

void UnlockedKeys::WipeOnExpiry() {
  MutexLock lock(mutex_);
  while (lifetime_.Err()) {
    // Without deadlines this is kNoDeadline, and the thread sleeps until Add notifies it. Remove
    // does not notify, so the thread may wake at a removed key's deadline and find nothing to
    // erase.
    const TimePoint next = NextDeadline();
    (void)lifetime_.WithDeadline(next).Wait(
        changed_, lock,
        [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return NextDeadline() != next; });

    const TimePoint now = lifetime_.Now();
    std::erase_if(entries_, [&](const auto& held) { return held.second.IsExpired(now); });
  }
}

TimePoint UnlockedKeys::NextDeadline() const {
  TimePoint next = kNoDeadline;
  for (const auto& [address, entry] : entries_) {
    next = std::min(next, entry.Deadline.value_or(kNoDeadline));
  }
  return next;
}

}  // namespace cv::keystore
