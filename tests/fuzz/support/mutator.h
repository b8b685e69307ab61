#pragma once

#include <optional>
#include <random>
#include <string>

/// libFuzzer's own mutation, in place. Gives the new size.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace cv::fuzz {

/// A JSON or TOML text with another value for one of its keys: an extreme one, that of another
/// key, or a mutation of its own. Unlike a change of arbitrary bytes, this mostly leaves the text
/// well-formed, and so gets past the parser. Absent if no value was found.
std::optional<std::string> ChangeOneValue(std::string_view text, std::mt19937& random);

}  // namespace cv::fuzz
