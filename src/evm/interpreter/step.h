#pragma once

namespace cv::evm {

struct Frame;

/// Checks, prices, reports and executes the next instruction, whatever it is. A failure halts the
/// frame.
void Step(Frame& frame);

/// As `Step`, but charges for the chunk of code that holds the instruction first.
void StepUnderVerkle(Frame& frame);

}  // namespace cv::evm
