/*
 * Changes one value of a JSON or TOML text: it finds where values begin, draws one of these
 * places, measures the value there and splices in a replacement. The text is never parsed; marks,
 * quotes and brackets alone guide the search, so malformed input takes the same path. No state is
 * kept between calls, and the choices made here come from the caller's generator.
 */
#include "fuzz/support/mutator.h"

namespace cv::fuzz {
namespace {

constexpr std::string_view kExtremes[] = {
    "null",
    "true",
    "false",
    "[]",
    "[null]",
    "{}",
    "0",
    "1",
    "-1",
    "0.5",
    "1e308",
    "4294967296",
    "9223372036854775807",
    "18446744073709551615",
    "18446744073709551616",
    R"("")",
    R"("-1")",
    R"("1e999999999")",
    R"("0x")",
    R"("0x0")",
    R"("0x1")",
    R"("0xffffffffffffffff")",
    R"("0x10000000000000000")",
    R"("0x0000000000000000000000000000000000000000")",
    R"("0x0000000000000000000000000000000000000000000000000000000000000000")",
    R"("0xffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")",
};

/// The value that begins `text`, as far as quotes and brackets tell.
std::string_view LeadingValue(std::string_view text) {
  size_t depth = 0;
  size_t end = 0;
  for (bool quoted = false; end < text.size(); ++end) {
    const char c = text[end];
    const bool closes = c == ']' || c == '}';
    if (c == '"' || quoted) {
      // Flips at a quote and else stays as it is, so commas and brackets within a string are
      // passed over.
      quoted = quoted != (c == '"');
    } else if (depth == 0 && (closes || c == ',' || c == '\n')) {
      // A bracket that closes at depth 0 belongs to the enclosing object or list. Stopping here
      // also keeps the unsigned depth from wrapping below zero. From [1,2],"b":3} this takes
      // [1,2].
      break;
    } else if (closes) {
      --depth;
    } else if (c == '[' || c == '{') {
      ++depth;
    }
  }
  return text.substr(0, end);
}

/// Where the values of keys begin.
std::vector<size_t> ValuePositions(std::string_view text) {
  std::vector<size_t> positions;
  for (const std::string_view mark : {"\":", " = "}) {
    for (size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + 1)) {
      // Equals the size of the text if a mark ends it, which substr accepts; the value is then
      // empty.
      positions.push_back(at + mark.size());
    }
  }
  return positions;
}

/// A string keeps its quotes.
std::string Mutated(std::string_view value) {
  constexpr size_t kMaxGrowth = 64;
  const bool quoted = value.size() >= 2 && value.starts_with('"') && value.ends_with('"');
  std::string text(quoted ? value.substr(1, value.size() - 2) : value);
  const size_t size = text.size();

  // Lends the mutation 64 bytes to grow into; the next line cuts the text to the size it reports.
  text.resize(size + kMaxGrowth);
  text.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(text.data()), size, text.size()));
  return quoted ? '"' + text + '"' : text;
}

}  // namespace

std::optional<std::string> ChangeOneValue(std::string_view text, std::mt19937& random) {
  const std::vector<size_t> positions = ValuePositions(text);
  if (positions.empty()) {
    return std::nullopt;
  }

  const auto pick = [&](const auto& choices) { return choices[random() % std::size(choices)]; };
  const size_t position = pick(positions);
  const std::string_view value = LeadingValue(text.substr(position));
  const auto with = [&](std::string_view replacement) {
    return std::string(text).replace(position, value.size(), replacement);
  };

  switch (random() % 4) {
    case 0:
      return with(pick(kExtremes));
    case 1:
      return with(LeadingValue(text.substr(pick(positions))));
    // Draws 2 and 3 both land here, so half of the changes mutate the value itself.
    default:
      return with(Mutated(value));
  }
}

}  // namespace cv::fuzz
