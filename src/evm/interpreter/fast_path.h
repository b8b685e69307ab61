#pragma once

namespace cv::evm {

struct Frame;

/// Runs local instructions, a stretch at a time and unheard by any tracer. It stops before the
/// first that is not local or might fail, with the frame exactly as single steps would leave it,
/// so failures are never its business.
void RunFastPath(Frame& frame);

}  // namespace cv::evm
