#pragma once

#include "cli/flag.h"

// The flags that more than one command has.
namespace cv::cli {

Flag WorkdirFlag();
Flag L1RPCURLFlag();
Flag PrivateKeyFlag();

}  // namespace cv::cli
