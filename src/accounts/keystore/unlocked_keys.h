#pragma once

#include <map>
#include <thread>

#include "accounts/keystore/key.h"
#include "base/context.h"
#include "base/mutex.h"

namespace cv::keystore {

/// Comes with an `accounts::AuthNeededError`.
inline constexpr FixedError ErrLocked{"authentication needed: password or unlock"};

/// Decrypted keys, each held until it is removed or its time is up. Any thread may use the table.
class UnlockedKeys {
 public:
  explicit UnlockedKeys(Clock& clock) : lifetime_(clock) {}
  ~UnlockedKeys() { lifetime_.Cancel(); }

  /// Holds the key for `timeout` from now, or for good if that is not positive. A key that is held
  /// for good stays so.
  void Add(const Key& key, Duration timeout);

  void Remove(const Address& address);

  /// Fails with `ErrLocked`.
  Result<crypto::PrivateKey> Get(const Address& address) const;

 private:
  struct Entry {
    crypto::PrivateKey Key;
    std::optional<TimePoint> Deadline;

    bool IsExpired(TimePoint now) const { return Deadline && *Deadline <= now; }
  };

  void WipeOnExpiry();
  TimePoint NextDeadline() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const Context lifetime_;
  mutable Mutex mutex_;
  std::condition_variable_any changed_;
  std::map<Address, Entry> entries_ ABSL_GUARDED_BY(mutex_);
  std::jthread wiper_;  ///< Started by the first key with a deadline.
};

}  // namespace cv::keystore
