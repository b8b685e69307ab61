#pragma once

#include "cli/command.h"

// The commands of cv-deployer, each with its flags and its action.
namespace cv::cli {

/// The program, with all the others below it.
Command Program();

Command InitCommand();
Command ApplyCommand();
Command BootstrapCommand();
Command InspectCommand();

}  // namespace cv::cli
