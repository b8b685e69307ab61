#pragma once

#include <atomic>

#include "base/log/logger.h"
#include "cli/command.h"

namespace cv::cli {

/// Takes the names of the levels and their four-letter forms, in either case.
Result<log::Level> LevelFromString(std::string_view text);

enum class FormatType {
  kJSON,
  kText,  ///< The terminal format with colour, and logfmt without.
  kTerminal,
  kLogfmt,
};

Result<FormatType> FormatFromString(std::string_view text);

struct CLIConfig {
  log::Level Level = log::LevelInfo;
  bool Color = false;
  FormatType Format = FormatType::kText;
  bool Pid = false;
};

/// Colour is on if standard output is a terminal.
CLIConfig DefaultCLIConfig();

/// The four log flags, whose variables begin with `env_prefix` and an underscore.
std::vector<Flag> CLIFlagsWithCategory(const std::string& env_prefix, const std::string& category);

CLIConfig ReadCLIConfig(const Invocation& invocation);

/// Drops entries below a level, which it shares with all handlers derived from it.
class DynamicLogHandler final : public log::Handler {
 public:
  using LevelCell = std::shared_ptr<std::atomic<log::Level>>;

  DynamicLogHandler(std::shared_ptr<log::Handler> inner, LevelCell level)
      : inner_(std::move(inner)), level_(std::move(level)) {}

  bool Enabled(log::Level level) const override;
  void Handle(const log::Entry& entry) override;
  std::shared_ptr<log::Handler> WithAttrs(std::vector<log::Attr> attrs) const override;

  void SetLogLevel(log::Level level) { *level_ = level; }

 private:
  std::shared_ptr<log::Handler> inner_;
  LevelCell level_;
};

std::shared_ptr<DynamicLogHandler> NewLogHandler(log::Sink sink, const CLIConfig& config);
log::Logger NewLogger(log::Sink sink, const CLIConfig& config);

/// The logger that the flags ask for. It writes to standard output, and becomes the default.
log::Logger InstallLogger(const Invocation& invocation);

}  // namespace cv::cli
