/*
 * Gives every input record an `InputSet` that answers true, and every output record a
 * `CheckOutput` that takes an address and does nothing.
 */
#include "deployer/scripts/script_records.h"

namespace cv::deployer::scripts {

std::vector<script::Operation<ScriptInput>> ScriptInput::Operations() {
  return {{"InputSet", [](ScriptInput&) { return true; }}};
}

std::vector<script::Operation<ScriptOutput>> ScriptOutput::Operations() {
  return {{"CheckOutput", [](ScriptOutput&, Address) {}}};
}

}  // namespace cv::deployer::scripts
