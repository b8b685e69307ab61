#include "cli/logging.h"

#include <unistd.h>

#include "base/log/terminal_handler.h"
#include "base/text.h"

namespace cv::cli {
namespace {

constexpr std::pair<std::string_view, log::Level> kLevels[] = {
    {"trace", log::LevelTrace}, {"trce", log::LevelTrace}, {"debug", log::LevelDebug},
    {"dbug", log::LevelDebug},  {"info", log::LevelInfo},  {"warn", log::LevelWarn},
    {"error", log::LevelError}, {"eror", log::LevelError}, {"crit", log::LevelCrit},
};

constexpr std::pair<std::string_view, FormatType> kFormats[] = {
    {"json", FormatType::kJSON},
    {"text", FormatType::kText},
    {"terminal", FormatType::kTerminal},
    {"logfmt", FormatType::kLogfmt},
};

template <auto Parse>
Status Accepts(std::string_view text) {
  CV_TRY(Parse(text));
  return {};
}

std::shared_ptr<log::Handler> FormatHandler(log::Sink sink, FormatType format, bool color) {
  if (format == FormatType::kJSON) {
    return log::JSONHandler(std::move(sink));
  }
  if (format == FormatType::kTerminal || (format == FormatType::kText && color)) {
    return std::make_shared<log::TerminalHandler>(std::move(sink), color);
  }
  return log::LogfmtHandler(std::move(sink), log::LevelTrace);
}

}  // namespace

Result<log::Level> LevelFromString(std::string_view text) {
  const std::string lower = ToLower(text);
  for (const auto& [name, level] : kLevels) {
    if (name == lower) {
      return level;
    }
  }
  return Errorf("unknown level: {}", lower);
}

Result<FormatType> FormatFromString(std::string_view text) {
  for (const auto& [name, format] : kFormats) {
    if (name == text) {
      return format;
    }
  }
  return Errorf("unrecognized log-format: {}", Quote(text));
}

CLIConfig DefaultCLIConfig() { return {.Color = isatty(STDOUT_FILENO) != 0}; }

std::vector<Flag> CLIFlagsWithCategory(const std::string& env_prefix, const std::string& category) {
  return {
      {
          .Name = "log.level",
          .Kind = FlagKind::kParsed,
          .Default = "INFO",
          .EnvVar = env_prefix + "_LOG_LEVEL",
          .Usage = "The lowest log level that will be output",
          .Category = category,
          .Check = Accepts<LevelFromString>,
      },
      {
          .Name = "log.format",
          .Kind = FlagKind::kParsed,
          .Default = "text",
          .EnvVar = env_prefix + "_LOG_FORMAT",
          .Usage = "Format the log output. Supported formats: 'text', 'terminal', 'logfmt', "
                   "'json', 'json-pretty',",
          .Category = category,
          .Check = Accepts<FormatFromString>,
      },
      {
          .Name = "log.color",
          .Kind = FlagKind::kBool,
          .Default = "false",
          .EnvVar = env_prefix + "_LOG_COLOR",
          .Usage = "Color the log output if in terminal mode",
          .Category = category,
          .Check = CheckBool,
      },
      {
          .Name = "log.pid",
          .Kind = FlagKind::kBool,
          .Default = "false",
          .EnvVar = env_prefix + "_LOG_PID",
          .Usage = "Show pid in the log",
          .Category = category,
          .Check = CheckBool,
      },
  };
}

CLIConfig ReadCLIConfig(const Invocation& invocation) {
  CLIConfig config = DefaultCLIConfig();
  config.Level = Must(LevelFromString(invocation.Text("log.level")));
  config.Format = Must(FormatFromString(invocation.Text("log.format")));
  config.Pid = invocation.Bool("log.pid");
  if (invocation.IsSet("log.color")) {
    config.Color = invocation.Bool("log.color");
  }
  return config;
}

bool DynamicLogHandler::Enabled(log::Level level) const {
  return level >= *level_ && inner_->Enabled(level);
}

void DynamicLogHandler::Handle(const log::Entry& entry) {
  if (entry.Level >= *level_) {
    inner_->Handle(entry);
  }
}

std::shared_ptr<log::Handler> DynamicLogHandler::WithAttrs(std::vector<log::Attr> attrs) const {
  return std::make_shared<DynamicLogHandler>(inner_->WithAttrs(std::move(attrs)), level_);
}

std::shared_ptr<DynamicLogHandler> NewLogHandler(log::Sink sink, const CLIConfig& config) {
  return std::make_shared<DynamicLogHandler>(
      FormatHandler(std::move(sink), config.Format, config.Color),
      std::make_shared<std::atomic<log::Level>>(config.Level));
}

log::Logger NewLogger(log::Sink sink, const CLIConfig& config) {
  const log::Logger logger(NewLogHandler(std::move(sink), config));
  return config.Pid ? logger.With("pid", getpid()) : logger;
}

log::Logger InstallLogger(const Invocation& invocation) {
  log::Logger logger = NewLogger(log::DescriptorSink(STDOUT_FILENO), ReadCLIConfig(invocation));
  log::SetDefault(logger);
  return logger;
}

}  // namespace cv::cli
