#include "base/log/logger.h"

#include <mutex>

namespace cv::log {
namespace {

std::mutex root_mutex;

Logger& RootLogger() {
  static Logger root;
  return root;
}

}  // namespace

void internal::Collect(std::vector<Attr>& attrs, std::string_view key) {
  Collect(attrs, key, nullptr, "LOG_ERROR", "Normalized odd number of arguments by adding nil");
}

void Logger::Write(Level level, std::string_view message, std::vector<Attr> attrs) const {
  if (Enabled(level)) {
    const WallTime now = std::chrono::system_clock::now();
    handler_->Handle({now, level, std::string(message), std::move(attrs)});
  }
}

Logger Root() {
  const std::scoped_lock lock(root_mutex);
  return RootLogger();
}

void SetDefault(Logger logger) {
  const std::scoped_lock lock(root_mutex);
  RootLogger() = std::move(logger);
}

}  // namespace cv::log
