#pragma once

#include <map>

#include "base/environment.h"

namespace cv::test {

/// An environment that holds these variables and no others.
inline Environment TableEnvironment(std::map<std::string, std::string> variables = {}) {
  return [variables = std::move(variables)](const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  };
}

}  // namespace cv::test
