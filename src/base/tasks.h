#pragma once

#include <functional>
#include <optional>

#include "base/mutex.h"
#include "base/result.h"

// The one task pool, for work that keeps a processor busy. It starts on first use. Work that waits
// for the outside world belongs on a `std::jthread` of its owner instead, or on its `ThreadGroup`
// where such work comes and goes.
namespace cv {

/// How many threads work at once, the caller's included.
size_t Parallelism();

/// Limits `Parallelism()`; zero lifts the limit.
void LimitParallelism(size_t threads);

/// Tasks that run on the pool and are awaited together. Groups may nest.
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { (void)Wait(); }

  void Run(std::function<Status()> task);

  /// Helps to run tasks until all of this group's are done. Of those that failed, gives the error
  /// of the one that was handed in first.
  Status Wait();

 private:
  friend class TaskPool;

  /// The pool's one lock, which a task takes once to be queued and once to report how it ended.
  /// It lives here so that the counters of every group can name it.
  static Mutex pool_mutex_;

  size_t started_ ABSL_GUARDED_BY(pool_mutex_) = 0;
  size_t finished_ ABSL_GUARDED_BY(pool_mutex_) = 0;
  size_t first_failed_ ABSL_GUARDED_BY(pool_mutex_) = SIZE_MAX;
  std::optional<Error> failure_ ABSL_GUARDED_BY(pool_mutex_);
};

/// Calls `body` with every index below `count`. Threads take `grain` indices at a time, so a job
/// of no more than that runs inline.
void ParallelFor(size_t count, const std::function<void(size_t)>& body, size_t grain = 1);

}  // namespace cv
