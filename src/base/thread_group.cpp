/*
 * Runs each task on its own thread and counts the running ones under `mutex_`; ended threads are
 * joined by the next `Run` or by `Join`.
 */
#include "base/thread_group.h"

namespace cv {

void ThreadGroup::Run(std::function<void()> task) {
  const MutexLock lock(mutex_);
  // A worker seen as done has let go of the lock, so joining it here can't deadlock.
  workers_.remove_if([](const Worker& worker) { return worker.Done; });

  ++running_;
  Worker& worker = workers_.emplace_back();
  worker.Thread = std::jthread([this, &worker, task = std::move(task)]() mutable {
    // Destroys the task with its captures before the count falls, so no waiter takes it for ended
    // while they live.
    std::exchange(task, nullptr)();

    const MutexLock done(mutex_);
    worker.Done = true;
    --running_;
    changed_.notify_all();
  });
}

Status ThreadGroup::AwaitFewerThan(const Context& context, size_t count) {
  MutexLock lock(mutex_);
  return context.Wait(changed_, lock,
                      [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return running_ < count; });
}

void ThreadGroup::Join() {
  std::list<Worker> joined;  // Destroyed after the lock, which ending threads need.
  const MutexLock lock(mutex_);
  joined.swap(workers_);
}

}  // namespace cv
