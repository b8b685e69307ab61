#pragma once

#include <functional>
#include <list>
#include <thread>

#include "base/context.h"
#include "base/mutex.h"

namespace cv {

/// Owns threads that come and go, for work that waits for the outside world. Destruction waits for
/// those that still run.
class ThreadGroup {
 public:
  ~ThreadGroup() { Join(); }

  /// Runs `task` on a thread of its own.
  void Run(std::function<void()> task);

  /// Waits until fewer than `count` tasks run. Fails if the context ends first.
  Status AwaitFewerThan(const Context& context, size_t count);

  /// Waits for the tasks that were started so far. Not to be called by one of them.
  void Join();

 private:
  struct Worker {
    bool Done = false;
    std::jthread Thread;
  };

  Mutex mutex_;
  std::condition_variable_any changed_;
  std::list<Worker> workers_ ABSL_GUARDED_BY(mutex_);
  size_t running_ ABSL_GUARDED_BY(mutex_) = 0;
};

}  // namespace cv
