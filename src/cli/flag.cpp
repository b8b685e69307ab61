#include "cli/flag.h"

#include "base/integers.h"
#include "base/text.h"

namespace cv::cli {

std::vector<std::string> Flag::Spellings() const {
  std::vector<std::string> spellings;
  for (const std::string& name : {Name, Alias}) {
    if (!name.empty()) {
      spellings.push_back((name.size() == 1 ? "-" : "--") + name);
    }
  }
  return spellings;
}

std::optional<std::string> Flag::FromEnvironment(const Environment& environment) const {
  std::optional<std::string> value = EnvVar.empty() ? std::nullopt : environment(EnvVar);
  return value == "" && Kind != FlagKind::kText ? std::nullopt : value;
}

Status CheckBool(std::string_view value) {
  return ParseBool(value) ? Status() : Errorf("expected true or false");
}

Status CheckUint64(std::string_view value) {
  return !value.empty() && ParseUint64(value) ? Status()
                                              : Errorf("expected an unsigned 64-bit number");
}

}  // namespace cv::cli
