#pragma once

#include <string>

#include "base/file.h"

namespace cv::test {

Path SourceDir();
Path BuildDir();
Path VectorsDir();

/// The build's copy of a project that `cv_forge_project` names, with its artifacts.
inline Path ForgeDir(const std::string& project) { return BuildDir() / "forge" / project; }

/// The native program "forge", "anvil" or "cast".
Path FoundryProgram(const std::string& name);

}  // namespace cv::test
