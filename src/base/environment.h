#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace cv {

/// Looks up an environment variable. Tests put a table in its place.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

inline std::optional<std::string> SystemEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace cv
