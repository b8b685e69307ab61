#pragma once

#include <mutex>

#include "base/log/logger.h"

namespace cv::test {

/// Collects, as logfmt lines, all that its logger writes.
class LogCapture {
 public:
  log::Sink Sink() const {
    return [lines = lines_](std::string_view line) {
      const std::scoped_lock lock(lines->Mutex);
      lines->Text += line;
    };
  }

  log::Logger Logger() const { return log::Logger(log::LogfmtHandler(Sink())); }

  std::string Text() const {
    const std::scoped_lock lock(lines_->Mutex);
    return lines_->Text;
  }

 private:
  struct Lines {
    std::mutex Mutex;
    std::string Text;
  };

  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

/// Stands in for the root logger during its life.
class RootLogCapture : public LogCapture {
 public:
  RootLogCapture() { log::SetDefault(Logger()); }
  RootLogCapture(const RootLogCapture&) = delete;
  RootLogCapture& operator=(const RootLogCapture&) = delete;
  ~RootLogCapture() { log::SetDefault(previous_); }

 private:
  log::Logger previous_ = log::Root();
};

}  // namespace cv::test
