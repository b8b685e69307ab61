/*
 * Queues keys under a mutex and loads them in a background worker that runs only while there is
 * work. `Schedule` starts a worker when `working_` is false, and `TakeTasks` clears that flag in
 * the same locked step that finds the queue empty, so no key is stranded between the two. `Trie`
 * and `GetUsage` wait for the worker before they read what it owns.
 */
#include "state/subfetcher.h"

namespace cv::state {

Status Subfetcher::Schedule(std::vector<Bytes> keys, bool read) {
  MutexLock lock(mutex_);
  if (failed_) {
    return ErrTerminated;
  }
  for (Bytes& key : keys) {
    tasks_.push_back({std::move(key), read});
  }

  if (!std::exchange(working_, true)) {
    // The worker locks `mutex_` itself, so it is not held across `Run`.
    lock.unlock();
    worker_.Run([this] {
      Work();
      return Status();
    });
  }
  return {};
}

std::shared_ptr<Trie> Subfetcher::Trie() {
  Wait();
  return trie_;
}

Subfetcher::Usage Subfetcher::GetUsage() {
  Wait();
  Usage usage = usage_;
  // Counted afresh into the copy, so repeated calls do not add up.
  usage.Wasted =
      std::ranges::count_if(seen_, [&](const auto& seen) { return !used_.contains(seen.first); });
  return usage;
}

void Subfetcher::Work() {
  if (!trie_) {
    trie_ = open_();
  }
  if (!trie_) {
    const MutexLock lock(mutex_);
    failed_ = true;
    return;
  }

  for (std::vector<Task> tasks = TakeTasks(); !tasks.empty(); tasks = TakeTasks()) {
    for (Task& task : tasks) {
      Load(std::move(task));
    }
  }
}

std::vector<Subfetcher::Task> Subfetcher::TakeTasks() {
  const MutexLock lock(mutex_);
  working_ = !tasks_.empty();
  return std::exchange(tasks_, {});
}

void Subfetcher::Load(Task task) {
  // The first request decides how a key counts: one read and later written gives one
  // `LoadedForRead` and one `DupsCross`, and is loaded once.
  const auto [seen, first] = seen_.try_emplace(std::move(task.Key), task.Read);
  const auto& [key, read] = *seen;
  if (!first) {
    ++(read != task.Read ? usage_.DupsCross : read ? usage_.DupsRead : usage_.DupsWrite);
    return;
  }

  // A failure is left for the state to meet, when it needs the node.
  ++(read ? usage_.LoadedForRead : usage_.LoadedForWrite);
  if (key.size() == Address::kSize) {
    (void)trie_->GetAccount(BytesToAddress(key));
  } else {
    (void)trie_->GetStorage(address_, BytesToHash(key));
  }
}

}  // namespace cv::state
