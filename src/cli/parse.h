#pragma once

#include "cli/command.h"

namespace cv::cli {

/// Reads one command's flags from `invocation.Args`, and leaves there what is not a flag. A command
/// with sub-commands stops at the first such word. The command line wins over a variable, and that
/// over the default. No error shows a secret, or the value of an unknown flag, which may be one.
Status ParseFlags(const Command& command, const Environment& environment, Invocation& invocation);

}  // namespace cv::cli
