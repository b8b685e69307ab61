#pragma once

#include "base/log/handler.h"
#include "base/mutex.h"
#include "base/output.h"

/// What a program that runs a node may install for debugging. Nothing here is in use by default.
namespace cv::debug {

/// Where a running CPU profile and a running execution trace go.
struct HandlerT {
  cv::Mutex Mutex;
  std::unique_ptr<Output> CPUWriter ABSL_GUARDED_BY(Mutex);
  Path CPUFile ABSL_GUARDED_BY(Mutex);
  std::unique_ptr<Output> TraceWriter ABSL_GUARDED_BY(Mutex);
  Path TraceFile ABSL_GUARDED_BY(Mutex);
};

/// The process's own.
HandlerT& Handler();

/// A verbosity filter over colourless terminal lines on standard error.
const std::shared_ptr<log::Handler>& Glogger();

struct IntFlag {
  std::string_view Name;
  std::string_view Usage;
  std::string_view Category;
  int64_t Default = 0;
};

/// The C++ runtime samples no allocations by itself, so the rate is zero unless it is set.
inline constexpr IntFlag kMemProfileRateFlag = {
    .Name = "pprof.memprofilerate",
    .Usage = "Turn on memory profiling with the given rate",
    .Category = "LOGGING AND DEBUGGING",
};

}  // namespace cv::debug
