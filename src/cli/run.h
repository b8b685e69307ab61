#pragma once

#include "cli/command.h"

namespace cv::cli {

/// Finds the command that `args` name and runs its action. Every command also gets a help flag,
/// every group a help command, and the program a version flag.
Status Run(Command program, std::vector<std::string> args,
           const Environment& environment = SystemEnvironment);

/// Writes to standard output, and fails if that fails.
Status Print(std::string_view text);

}  // namespace cv::cli
