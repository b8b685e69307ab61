/*
 * Cuts, compares, decodes and quotes text, with letter case handled for ASCII alone. `Split` and
 * `TrimSpace` hand out views into their argument, so its storage must outlive them, and
 * `ReplaceAll` joins what `Split` has cut. `Quote` walks the text with `DecodeRune`, which reports
 * a size of at least one byte even for malformed input, so the walk ends, and `AppendQuotedRune`
 * spells what was found.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>
#include <utf8proc.h>

namespace cv {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void AppendQuotedRune(std::string& out, Rune rune, std::string_view spelling) {
  constexpr std::string_view kEscaped = "\"\\\a\b\f\n\r\t\v";
  constexpr std::string_view kEscapes = "\"\\abfnrtv";
  const uint32_t value = rune.Value;

  // The two tables run in parallel: a newline is at index 5 in both and comes out as a backslash
  // and an `n`. One byte decides, as no byte of a longer UTF-8 sequence is ASCII.
  if (const size_t index = kEscaped.find(spelling[0]); index != std::string_view::npos) {
    out += {'\\', kEscapes[index]};
  } else if (!rune.IsMalformed() && IsPrintable(value)) {
    out += spelling;
  } else if (rune.Size == 1) {
    // Control characters and stray bytes: 0x01 gives `\x01`, 0xFF gives `\xff`. The cast keeps a
    // signed `char` from being formatted as a negative number.
    out += fmt::format("\\x{:02x}", static_cast<uint8_t>(spelling[0]));
  } else {
    out += value > 0xFFFF ? fmt::format("\\U{:08x}", value) : fmt::format("\\u{:04x}", value);
  }
}

}  // namespace

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // An empty separator would match at 0 forever, so it skips the loop and the text stays whole.
  while (!separator.empty()) {
    const size_t end = text.find(separator);
    if (end == std::string_view::npos) {
      break;
    }
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + separator.size());
  }
  pieces.push_back(text);
  return pieces;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return fmt::format("{}", fmt::join(Split(text, from), to));
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  // In an all-blank text the search gives `npos`, which is cut to the size; below, `npos + 1`
  // wraps to 0, so the result is empty.
  text.remove_prefix(std::min(text.find_first_not_of(kSpace), text.size()));
  return text.substr(0, text.find_last_not_of(kSpace) + 1);
}

std::string ToLower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), Lower);
  return result;
}

std::string ToUpper(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), Upper);
  return result;
}

std::string LowerFirst(std::string_view text) {
  std::string result(text);
  if (!result.empty()) {
    result[0] = Lower(result[0]);
  }
  return result;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, Lower, Lower);
}

Rune DecodeRune(std::string_view text) {
  utf8proc_int32_t value = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const utf8proc_ssize_t size = utf8proc_iterate(bytes, std::ssize(text), &value);
  if (size <= 0) {
    return {Rune::kReplacement, 1};
  }
  return {static_cast<char32_t>(value), static_cast<size_t>(size)};
}

void AppendRune(std::string& out, char32_t rune) {
  utf8proc_uint8_t bytes[4];
  out.append(bytes, bytes + utf8proc_encode_char(static_cast<utf8proc_int32_t>(rune), bytes));
}

bool IsPrintable(char32_t rune) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(rune));
  // Space separators lie just past this range, so the blank needs its own test; unassigned code
  // points lie before it.
  return rune == ' ' || (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO);
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const Rune rune = DecodeRune(text);
    AppendQuotedRune(out, rune, text.substr(0, rune.Size));
    text.remove_prefix(rune.Size);
  }
  return out + '"';
}

std::optional<bool> ParseBool(std::string_view text) {
  constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "True", "TRUE"};
  constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "False", "FALSE"};
  if (std::ranges::count(kTrue, text) != 0) {
    return true;
  }
  if (std::ranges::count(kFalse, text) != 0) {
    return false;
  }
  return std::nullopt;
}

}  // namespace cv
