/*
 * Looks up a level's label, word and colour in one table, so that the three functions agree on
 * which levels have names.
 */
#include "base/log/entry.h"

namespace cv::log {
namespace {

struct LevelStyle {
  log::Level Level;
  std::string_view Aligned;
  std::string_view Word;
  int Color;
};

constexpr LevelStyle kStyles[] = {
    {LevelTrace, "TRACE", "trace", 34}, {LevelDebug, "DEBUG", "debug", 36},
    {LevelInfo, "INFO ", "info", 32},   {LevelWarn, "WARN ", "warn", 33},
    {LevelError, "ERROR", "error", 31}, {LevelCrit, "CRIT ", "crit", 35},
};

LevelStyle StyleOf(Level level) {
  // Levels must match exactly: 2 lies between info and warn, but yields "unknown level", "unknown"
  // and no colour.
  const auto* style = std::ranges::find(kStyles, level, &LevelStyle::Level);
  return style != std::end(kStyles) ? *style : LevelStyle{level, "unknown level", "unknown", 0};
}

}  // namespace

std::string_view LevelAlignedString(Level level) { return StyleOf(level).Aligned; }
std::string_view LevelString(Level level) { return StyleOf(level).Word; }
int LevelColor(Level level) { return StyleOf(level).Color; }

}  // namespace cv::log
