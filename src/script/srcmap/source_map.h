#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/forge/dir_fs.h"

namespace cv::script {

/// The compiler's number for a source file.
using SourceID = uint64_t;
using SourcePaths = std::map<SourceID, std::string>;

/// The source range of one instruction, under the compiler's names.
struct InstrMapping {
  int32_t S = 0;  ///< Byte offset of the range.
  int32_t L = 0;  ///< Its length.
  int32_t F = 0;  ///< Source id; negative for generated code.
  char J = 0;     ///< Jump kind.
  int32_t M = 0;  ///< Modifier depth.

  bool operator==(const InstrMapping&) const = default;
};

struct LineCol {
  uint32_t Line = 0;
  uint32_t Col = 0;
};

/// A place in a source file. Line and column are zero where they are not known.
struct SourcePosition {
  std::string Source;  ///< A path, or else "invalid", "generated" or `kUnknownSource`.
  LineCol At;

  /// "src/Token.sol:12:5"
  std::string String() const;
};

/// Stands for a source id that has no path.
inline constexpr std::string_view kUnknownSource = "unknown";

/// Relates the program counters of a contract to its Solidity source.
class SourceMap {
 public:
  /// `text` is the compiler's source map of `bytecode`. Sources are read on first use.
  static Result<SourceMap> Parse(StatDirFs sources, SourcePaths paths, ByteView bytecode,
                                 std::string_view text);

  /// One entry for each byte of the code.
  const std::vector<InstrMapping>& Instr() const { return instr_; }

  Result<SourcePosition> Info(uint64_t pc);

  /// The position as text, or why there is none.
  std::string FormattedInfo(uint64_t pc);

 private:
  SourceMap(StatDirFs sources, SourcePaths paths)
      : sources_(std::move(sources)), paths_(std::move(paths)) {}

  StatDirFs sources_;
  SourcePaths paths_;
  std::map<SourceID, std::vector<LineCol>> line_tables_;  ///< Indexed by byte offset.
  std::vector<InstrMapping> instr_;
};

}  // namespace cv::script
