#pragma once

#include <unistd.h>

#include "base/log/logger.h"
#include "script/binder/operation.h"

namespace cv::script {

/// The record behind Forge's console: each call of a `log` overload writes one entry at level info.
class ConsolePrecompile {
 public:
  /// `sender` tells the address that an entry is attributed to. `complaints` hears of invalid
  /// characters in format texts.
  ConsolePrecompile(log::Logger logger, std::function<Address()> sender,
                    log::Sink complaints = log::DescriptorSink(STDERR_FILENO))
      : logger_(std::move(logger)),
        sender_(std::move(sender)),
        complaints_(std::move(complaints)) {}

  static std::vector<Operation<ConsolePrecompile>> Operations();

 private:
  void Log(std::span<const abi::Value> values) const;

  log::Logger logger_;
  std::function<Address()> sender_;
  log::Sink complaints_;
};

}  // namespace cv::script
