/*
 * Settles whether metrics are on, from the environment and command line at first use, and keeps
 * the answer in one process-wide atomic.
 */
#include "base/metrics/instrument.h"

#include <algorithm>
#include <atomic>

#include "base/file.h"
#include "base/log/logger.h"
#include "base/text.h"

namespace cv::metrics {
namespace {

bool RequestedByProcess() {
  const std::string command_line = ReadFile("/proc/self/cmdline").value_or("");
  // Arguments are separated by zero bytes; without the explicit length the separator would be an
  // empty string.
  const bool requested = Requested(SystemEnvironment, Split(command_line, {"\0", 1}));
  if (requested) {
    log::Info("Enabling metrics collection");
  }
  return requested;
}

std::atomic<bool>& Switch() {
  static std::atomic<bool> enabled = RequestedByProcess();
  return enabled;
}

}  // namespace

bool Requested(const Environment& environment, std::span<const std::string_view> arguments) {
  const auto is_switch = [](std::string_view argument) {
    // The clamp covers an argument of dashes alone, where `npos` would make `substr` throw.
    return argument.substr(std::min(argument.find_first_not_of('-'), argument.size())) == "metrics";
  };
  return ParseBool(environment("EXEN_METRICS").value_or("")).value_or(false) ||
         std::ranges::any_of(arguments, is_switch);
}

bool Enabled() { return Switch(); }

void SetEnabled(bool enabled) { Switch() = enabled; }

}  // namespace cv::metrics
