#pragma once

#include <atomic>
#include <thread>

#include "base/context.h"
#include "base/file.h"

namespace cv::keystore {

/// Events within this time of a first one cause a single rescan.
inline constexpr std::chrono::milliseconds kDebounceDuration(500);

/// Calls a function, on a thread of its own, after the entries of one folder have changed.
class Watcher {
 public:
  /// No change after this call is missed. Null if the folder cannot be watched; the log says why.
  static std::unique_ptr<Watcher> Start(const Path& folder, Clock& clock,
                                        std::function<void()> rescan);

  /// Takes an inotify instance that watches the folder, and an eventfd.
  Watcher(File events, File quit, Clock& clock, std::function<void()> rescan);

  /// Waits for a running call of the function.
  ~Watcher();

  /// False after the last call of the function: the folder was removed or moved away.
  bool IsRunning() const { return running_; }

 private:
  void Loop();
  bool AwaitEvent();
  bool DrainEvents();

  File events_;
  File quit_;
  const Context lifetime_;
  const std::function<void()> rescan_;
  std::atomic<bool> running_ = true;
  std::jthread thread_;
};

}  // namespace cv::keystore
