#pragma once

namespace cv::evm {

struct Frame;

/// Checks, prices, reports and executes the next instruction, whatever it is. A failure halts the
/// frame.
void Step(Frame& frame);

}  // namespace cv::evm
