#pragma once

#include "cli/command.h"

namespace cv::cli {

struct HelpStyle {
  bool Color = false;
  cv::Environment Environment = SystemEnvironment;  ///< Its values show as the defaults of texts.
};

/// Whether standard output is a terminal that shows colours.
bool UseColor(const Environment& environment);

/// The help page of a command that is run as `path`, such as "cv-deployer inspect l1".
std::string HelpText(const Command& command, std::string_view path, const HelpStyle& style);

/// One flag's entry on a help page. It begins with a line break.
std::string FlagString(const Flag& flag, const HelpStyle& style);

/// Breaks lines at blanks, so that only a single word can make one longer than `width`.
std::string WordWrap(std::string_view text, size_t width);

std::string Indent(std::string_view text, size_t blanks);

}  // namespace cv::cli
