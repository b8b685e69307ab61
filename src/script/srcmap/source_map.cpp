/*
 * Expands a compressed Solidity source map into one mapping for each byte of code, and turns a
 * program counter into a path, line and column. `Parse` does the expansion once. `Info` then looks
 * up the mapping, the path of its source id and that source's line table, which it builds on first
 * need and keeps in the map.
 */
#include "script/srcmap/source_map.h"

#include "base/text.h"
#include "evm/opcodes.h"

namespace cv::script {
namespace {

constexpr size_t kFieldCount = 5;

// An empty field leaves `out` as it was, which is how a value carries over from the previous
// entry.
Status ParseField(std::string_view text, int32_t& out) {
  if (text.empty()) {
    return {};
  }
  // Drops one leading plus, so "+5" gives 5. "+-5" keeps its plus and is not read as -5.
  const bool plus = text.starts_with('+') && !text.starts_with("+-");
  const std::optional<int32_t> number = ParseInteger<int32_t>(text.substr(plus ? 1 : 0));
  if (!number) {
    return Errorf("parsing {}: not a 32-bit integer", Quote(text));
  }
  out = *number;
  return {};
}

/// Reads "s:l:f:j:m" over the previous mapping, which empty and missing fields repeat.
Status ParseInstrMapping(std::string_view entry, InstrMapping& mapping) {
  std::vector<std::string_view> fields = Split(entry, ":");
  if (fields.size() > kFieldCount) {
    return Errorf("unexpected length: {}", fields.size());
  }
  // Pads with empty fields. After "1:2:3:-:4", the entry "5" changes S to 5 and keeps L 2, F 3, J
  // '-' and M 4.
  fields.resize(kFieldCount);

  CV_TRY(ParseField(fields[0], mapping.S));
  CV_TRY(ParseField(fields[1], mapping.L));
  CV_TRY(ParseField(fields[2], mapping.F));
  if (!fields[3].empty()) {
    mapping.J = fields[3].front();
  }
  return ParseField(fields[4], mapping.M);
}

std::vector<LineCol> MakeLineTable(std::string_view text) {
  std::vector<LineCol> table(text.size());
  uint32_t line = 1;
  size_t last_newline = 0;
  for (size_t offset = 0; offset < text.size(); offset += DecodeRune(text.substr(offset)).Size) {
    table[offset] = {line, static_cast<uint32_t>(offset - last_newline)};
    if (text[offset] == '\n') {
      ++line;
      last_newline = offset;
    }
  }
  return table;
}

}  // namespace

std::string SourcePosition::String() const {
  return fmt::format("{}:{}:{}", Source, At.Line, At.Col);
}

Result<SourceMap> SourceMap::Parse(StatDirFs sources, SourcePaths paths, ByteView bytecode,
                                   std::string_view text) {
  SourceMap map(std::move(sources), std::move(paths));
  const std::vector<std::string_view> entries = Split(text, ";");

  InstrMapping mapping;
  // The code sets the length, not the text: when entries run out the last mapping repeats, and
  // surplus entries are not parsed.
  for (size_t index = 0; map.instr_.size() < bytecode.size(); ++index) {
    if (index < entries.size()) {
      CV_TRY(ParseInstrMapping(entries[index], mapping),
             "failed to parse instr element in source map");
    }
    // The map has an entry per instruction, so the bytes of a push's operand share its mapping. A
    // PUSH2 fills three places.
    const size_t length = 1 + evm::ImmediateSize(bytecode[map.instr_.size()]);
    map.instr_.insert(map.instr_.end(), length, mapping);
  }
  // The code ends in metadata, whose last bytes may read as a push that is cut short.
  map.instr_.resize(bytecode.size());
  return map;
}

Result<SourcePosition> SourceMap::Info(uint64_t pc) {
  if (pc >= instr_.size()) {
    return SourcePosition{"invalid"};
  }
  const InstrMapping& mapping = instr_[pc];
  // The sign must be tested before the lookup, whose keys are unsigned. A mapping with nothing but
  // defaults also counts as generated.
  if (mapping.F < 0 || mapping == InstrMapping()) {
    return SourcePosition{"generated"};
  }
  const auto source = paths_.find(mapping.F);
  if (source == paths_.end()) {
    return SourcePosition{std::string(kUnknownSource)};
  }

  const auto& [id, path] = *source;
  if (mapping.S < 0) {
    return SourcePosition{path};
  }
  // A failed read stores no table, so the next call tries the file again.
  if (!line_tables_.contains(id)) {
    const std::string text = CV_TRY(sources_.Read(path), "failed to read source {}", Quote(path));
    line_tables_[id] = MakeLineTable(text);
  }
  const std::vector<LineCol>& table = line_tables_[id];
  // An offset past the end of the text gives the path with 0:0.
  return SourcePosition{path,
                        std::cmp_less(mapping.S, table.size()) ? table[mapping.S] : LineCol()};
}

std::string SourceMap::FormattedInfo(uint64_t pc) {
  const Result<SourcePosition> position = Info(pc);
  return position ? position->String() : fmt::format("srcmap err:{}", position.error());
}

}  // namespace cv::script
