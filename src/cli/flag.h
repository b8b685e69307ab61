#pragma once

#include <string>
#include <vector>

#include "base/environment.h"
#include "base/result.h"

namespace cv::cli {

enum class FlagKind {
  kText,
  kBool,
  kParsed,  ///< Takes the texts that its `Check` accepts.
};

/// The definition of a flag. Values live in an `Invocation`, so commands may share one.
struct Flag {
  std::string Name;
  std::string Alias;
  FlagKind Kind = FlagKind::kText;
  std::string Default;
  std::string EnvVar;
  std::string Usage;
  std::string Category;  ///< Its heading in help.
  bool Secret = false;   ///< Help never shows its value.
  Status (*Check)(std::string_view value) = nullptr;

  /// "--name", and the alias if there is one. A single letter gets a single dash.
  std::vector<std::string> Spellings() const;

  /// What its variable says. An empty variable counts only for a text.
  std::optional<std::string> FromEnvironment(const Environment& environment) const;
};

Status CheckBool(std::string_view value);
Status CheckUint64(std::string_view value);

}  // namespace cv::cli
