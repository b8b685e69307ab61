#pragma once

#include <string>

#include "base/file.h"

namespace cv::test {

Path SourceDir();
Path BuildDir();
Path VectorsDir();

/// The native program "forge", "anvil" or "cast".
Path FoundryProgram(const std::string& name);

}  // namespace cv::test
