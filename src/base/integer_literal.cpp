#include "base/integer_literal.h"

#include "base/text.h"

namespace cv {
namespace {

/// Takes the prefix off a literal in lower case, and tells the base.
int TakeBase(std::string_view& literal) {
  constexpr std::pair<std::string_view, int> kPrefixes[] = {
      {"0x", 16}, {"0b", 2}, {"0o", 8}, {"0", 8}};

  for (const auto& [prefix, base] : kPrefixes) {
    if (literal.starts_with(prefix) && literal != "0") {
      literal.remove_prefix(prefix.size());
      return base;
    }
  }
  return 10;
}

}  // namespace

std::optional<BigInt> ParseIntegerLiteral(std::string_view text, Underscores underscores) {
  const std::string sign = text.starts_with('-') ? "-" : "+";
  const std::string literal = ToLower(text.substr(text.starts_with(sign) ? 1 : 0));
  const std::string_view forbidden = underscores == Underscores::kAllowed ? "__" : "_";
  if (literal.starts_with('_') || literal.ends_with('_') || Contains(literal, forbidden)) {
    return std::nullopt;
  }

  std::string_view digits = literal;
  const int base = TakeBase(digits);
  return BigInt::Parse(sign + ReplaceAll(digits, "_", ""), base);
}

}  // namespace cv
