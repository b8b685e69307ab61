#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

/// The pieces between the separators; a text without one is a single piece.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

/// Drops ASCII white space from both ends.
std::string_view TrimSpace(std::string_view text);

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// These four look at ASCII letters only.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
std::string LowerFirst(std::string_view text);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// One code point of UTF-8 text and the number of bytes it takes.
struct Rune {
  static constexpr char32_t kReplacement = 0xFFFD;

  char32_t Value = 0;
  size_t Size = 0;

  bool IsMalformed() const { return Value == kReplacement && Size == 1; }
};

/// The first code point of a non-empty text. A malformed byte is one replacement character.
Rune DecodeRune(std::string_view text);
void AppendRune(std::string& out, char32_t rune);

/// Whether a code point is a letter, mark, number, punctuation, symbol or the ASCII blank.
bool IsPrintable(char32_t rune);

/// The text in double quotes, with backslash escapes for all that is not printable.
std::string Quote(std::string_view text);

/// Reads a whole text as digits, with a minus sign if `T` is signed. Absent if it doesn't fit.
template <std::integral T>
std::optional<T> ParseInteger(std::string_view text, int base = 10) {
  T value = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), value, base);
  return error == std::errc() && end == text.end() ? std::optional(value) : std::nullopt;
}

/// Reads 1, t, T, true, True, TRUE and their opposites.
std::optional<bool> ParseBool(std::string_view text);

}  // namespace cv
