#pragma once

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"

namespace cv::fuzz {

/// Where a search begins.
struct Start {
  std::vector<std::string> Seeds;
  std::vector<std::string> Words;  ///< Pieces of input that are hard to guess.
};

// Each target defines these three.

/// Whether inputs are JSON or TOML, in which it pays to change whole values.
extern const bool kTakesDocuments;

Start MakeStart();

/// May reject the input in any way but by crashing, hanging or filling the memory.
void Run(std::string_view input);

/// Ends the search with a finding unless `holds`.
inline void Expect(bool holds, std::string_view property) {
  if (!holds) {
    Panic(fmt::format("broken property: {}", property));
  }
}

/// What stands before and after the first NUL, for targets that need two inputs.
inline std::pair<std::string_view, std::string_view> Halves(std::string_view input) {
  const size_t end = std::min(input.find('\0'), input.size());
  return {input.substr(0, end), input.substr(std::min(end + 1, input.size()))};
}

inline std::string JoinHalves(std::string_view first, std::string_view second) {
  return std::string(first) + '\0' + std::string(second);
}

}  // namespace cv::fuzz
