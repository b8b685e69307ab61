/*
 * Holds the process-wide root logger behind a mutex and hands enabled entries to their handler
 * with the current time.
 */
#include "base/log/logger.h"

#include "base/mutex.h"

namespace cv::log {
namespace {

Mutex root_mutex;

Logger& RootLogger() ABSL_EXCLUSIVE_LOCKS_REQUIRED(root_mutex) {
  static Logger root;
  return root;
}

}  // namespace

void internal::Collect(std::vector<Attr>& attrs, std::string_view key) {
  // Adds the lone key with a nil value and a second pair that reports it.
  Collect(attrs, key, nullptr, "LOG_ERROR", "Normalized odd number of arguments by adding nil");
}

void Logger::Write(Level level, std::string_view message, std::vector<Attr> attrs) const {
  // `Write` can be called directly, without the test in `Log`.
  if (Enabled(level)) {
    const WallTime now = std::chrono::system_clock::now();
    handler_->Handle({now, level, std::string(message), std::move(attrs)});
  }
}

Logger Root() {
  const MutexLock lock(root_mutex);
  // Returns a copy, so logging happens outside the lock, and copies taken before `SetDefault` keep
  // the old handler.
  return RootLogger();
}

void SetDefault(Logger logger) {
  const MutexLock lock(root_mutex);
  RootLogger() = std::move(logger);
}

}  // namespace cv::log
