#pragma once

#include <absl/container/flat_hash_set.h>

#include "base/mutex.h"
#include "base/tasks.h"
#include "state/trie.h"

namespace cv::state {

inline constexpr FixedError ErrTerminated{"fetcher is already terminated"};

/// Loads the nodes on the way to given keys into one trie, in the background. It takes a thread of
/// the pool only while keys are queued, so a block may have thousands. For one thread at a time.
class Subfetcher {
 public:
  /// Gives null if the trie cannot be opened.
  using Opener = std::function<std::shared_ptr<state::Trie>()>;

  /// How keys were asked for.
  struct Usage {
    size_t LoadedForRead = 0;
    size_t LoadedForWrite = 0;
    size_t DupsRead = 0;
    size_t DupsWrite = 0;
    size_t DupsCross = 0;  ///< For reading after writing, or the reverse.
    size_t Wasted = 0;     ///< Loaded, but never used.
  };

  /// `address` is the account of a storage trie.
  Subfetcher(Opener open, const Address& address) : open_(std::move(open)), address_(address) {}

  /// A key is an address or the key of a slot. Fails once the trie has failed to open.
  Status Schedule(std::vector<Bytes> keys, bool read);

  void Used(std::span<const Bytes> keys) { used_.insert(keys.begin(), keys.end()); }

  // These wait until all that was scheduled is loaded.

  void Wait() { (void)worker_.Wait(); }

  /// Null if it failed to open.
  std::shared_ptr<state::Trie> Trie();
  Usage GetUsage();

 private:
  struct Task {
    Bytes Key;
    bool Read = false;
  };

  void Work();

  /// Ends the worker's turn if there are none.
  std::vector<Task> TakeTasks();
  void Load(Task task);

  const Opener open_;
  const Address address_;
  absl::flat_hash_set<Bytes> used_;

  Mutex mutex_;
  std::vector<Task> tasks_ ABSL_GUARDED_BY(mutex_);
  bool working_ ABSL_GUARDED_BY(mutex_) = false;
  bool failed_ ABSL_GUARDED_BY(mutex_) = false;

  // The worker's own while it runs.
  std::shared_ptr<state::Trie> trie_;
  absl::flat_hash_map<Bytes, bool> seen_;  ///< Whether a key was loaded for reading.
  Usage usage_;

  TaskGroup worker_;
};

}  // namespace cv::state
