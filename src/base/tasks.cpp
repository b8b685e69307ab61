/*
 * Runs the tasks of all groups on one shared pool of threads. `Submit` queues a task, workers take
 * the oldest, and a thread in `Await` runs queued tasks itself until its group is done. One mutex
 * guards the queue and the groups' counters, and is let go while a task runs.
 */
#include "base/tasks.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

#include <sched.h>

#include "base/mutex.h"

namespace cv {
namespace {

std::atomic<size_t> parallelism_limit = 0;

/// Unlike `hardware_concurrency`, this honours the affinity mask that containers set.
size_t Processors() {
  // Counted once; if the mask can't be read, the count is 1.
  static const size_t count = [] {
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  }();
  return count;
}

}  // namespace

// Ready before any static that starts a task.
constinit Mutex TaskGroup::pool_mutex_;

class TaskPool {
 public:
  static TaskPool& Instance() {
    static TaskPool pool;
    return pool;
  }

  void Submit(TaskGroup& group, std::function<Status()> work) {
    MutexLock lock(TaskGroup::pool_mutex_);
    Task task{&group, group.started_++, std::move(work)};
    // With a parallelism of one, the task runs here before `Submit` returns, but its failure is
    // still reported by `Await`.
    if (Parallelism() == 1) {
      Execute(std::move(task));
      return;
    }

    queue_.push_back(std::move(task));
    // The waiting thread works too, so 8 processors get 7 workers.
    while (workers_.size() + 1 < Processors()) {
      workers_.emplace_back([this](const std::stop_token& stop) { Work(stop); });
    }
    changed_.notify_one();
  }

  Status Await(TaskGroup& group) {
    MutexLock lock(TaskGroup::pool_mutex_);
    while (group.finished_ < group.started_) {
      if (queue_.empty()) {
        changed_.wait(lock);
      } else {
        // The newest task is most likely one of ours, and the least likely to be long.
        Task task = std::move(queue_.back());
        queue_.pop_back();
        Execute(std::move(task));
      }
    }

    // Clears the failure so that a later wait reports only later tasks.
    group.first_failed_ = SIZE_MAX;
    std::optional<Error> failure = std::exchange(group.failure_, std::nullopt);
    return failure ? *std::move(failure) : Status();
  }

 private:
  struct Task {
    TaskGroup* Group;
    size_t Index;
    std::function<Status()> Work;
  };

  void Work(const std::stop_token& stop) {
    MutexLock lock(TaskGroup::pool_mutex_);
    // After a stop request this returns whether tasks are queued, so workers empty the queue
    // before they end.
    while (changed_.wait(lock, stop, [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(TaskGroup::pool_mutex_) {
      return !queue_.empty();
    })) {
      Task task = std::move(queue_.front());
      queue_.pop_front();
      Execute(std::move(task));
    }
  }

  /// Runs `task` with the lock let go, and records how it ended.
  void Execute(Task task) ABSL_EXCLUSIVE_LOCKS_REQUIRED(TaskGroup::pool_mutex_) {
    TaskGroup::pool_mutex_.unlock();
    // The exchange destroys the function and its captures before the lock is retaken and the task
    // counts as finished.
    const Status status = std::exchange(task.Work, nullptr)();
    TaskGroup::pool_mutex_.lock();

    TaskGroup& group = *task.Group;
    // The earliest started failure wins, whatever the timing: if task 3 fails and then task 1, the
    // group reports task 1.
    if (!status && task.Index < group.first_failed_) {
      group.first_failed_ = task.Index;
      group.failure_ = status.error();
    }
    if (++group.finished_ == group.started_) {
      changed_.notify_all();
    }
  }

  std::condition_variable_any changed_;
  std::deque<Task> queue_ ABSL_GUARDED_BY(TaskGroup::pool_mutex_);
  // Declared last and so destroyed first: the threads are joined while the queue and condition
  // variable still exist.
  std::vector<std::jthread> workers_ ABSL_GUARDED_BY(TaskGroup::pool_mutex_);
};

size_t Parallelism() {
  const size_t limit = parallelism_limit;
  return limit == 0 ? Processors() : std::min(limit, Processors());
}

void LimitParallelism(size_t threads) { parallelism_limit = threads; }

void TaskGroup::Run(std::function<Status()> task) {
  TaskPool::Instance().Submit(*this, std::move(task));
}

Status TaskGroup::Wait() { return TaskPool::Instance().Await(*this); }

void ParallelFor(size_t count, const std::function<void(size_t)>& body, size_t grain) {
  std::atomic<size_t> next = 0;
  const auto drain = [&]() -> Status {
    // Each `fetch_add` claims one chunk: a count of 10 with grain 4 gives 0-3, 4-7 and 8-9.
    for (size_t begin = next.fetch_add(grain); begin < count; begin = next.fetch_add(grain)) {
      for (size_t i = begin; i < std::min(begin + grain, count); ++i) {
        body(i);
      }
    }
    return {};
  };

  // Rounds up to the number of chunks, so `grain` must not be zero. The caller is one of these
  // threads.
  const size_t threads = std::min(Parallelism(), (count + grain - 1) / grain);
  std::optional<TaskGroup> others;
  for (size_t i = 1; i < threads; ++i) {
    (others ? *others : others.emplace()).Run(drain);
  }
  (void)drain();
}

}  // namespace cv
