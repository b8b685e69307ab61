#pragma once

namespace cv::cli {

/// Sets the process up for running deployment scripts. It changes nothing but their speed.
void TuneForScripts();

}  // namespace cv::cli
