/*
 * Renders a console format and its values as one text. The format is first made valid UTF-8 and
 * then read from left to right: a specifier takes the next value while there is one, and
 * everything else is copied. Values left at the end follow after spaces. `FormatValue` chooses the
 * form by the type that a value holds, and a letter that doesn't suit the type gives "NaN" or is
 * ignored, but is no error.
 */
#include "script/console/format.h"

#include "base/text.h"

namespace cv::script {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNotANumber = "NaN";

struct Specifier {
  char Letter = 's';
  std::optional<uint16_t> Decimals;  ///< Under "e"; absent for scientific notation.
};

std::string ToValidText(std::string_view format, const log::Sink& complaints) {
  std::string valid;
  // A byte order mark is skipped at the very start only. `at` counts it all the same, so
  // complaints give positions in the format as it was passed.
  for (size_t at = format.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
       at < format.size();) {
    const Rune rune = DecodeRune(format.substr(at));
    if (rune.IsMalformed() || rune.Value == 0) {
      complaints(fmt::format("console format, byte {}: {}\n", at,
                             rune.Value == 0 ? "invalid character NUL" : "invalid UTF-8 encoding"));
    }
    AppendRune(valid, rune.Value);
    at += rune.Size;
  }
  return valid;
}

/// The beginning of `text` that belongs to the "%" before it: any digits and one more character.
std::string_view SpecifierText(std::string_view text) {
  // The second "%" is left for the next round, so "%%d" with the value 5 gives "%5".
  if (text.starts_with('%')) {
    return {};
  }
  // In "18e left" the first other character is at 2, so three bytes are taken, "18e". If only
  // digits are left, the length is cut to what there is.
  return text.substr(0, std::min(text.find_first_not_of("0123456789"), text.size()) + 1);
}

std::optional<Specifier> ParseSpecifier(std::string_view text) {
  // A plain "e" ends here without decimals, which later selects scientific notation.
  if (text.size() == 1 && Contains("sdioxe", text)) {
    return Specifier{text.front()};
  }
  if (text.ends_with('e')) {
    if (const auto decimals = ParseInteger<uint16_t>(text.substr(0, text.size() - 1))) {
      return Specifier{'e', decimals};
    }
  }
  return std::nullopt;
}

/// Puts a point before the last `decimals` digits, and drops the zeros that end the fraction.
std::string FixedPoint(std::string digits, size_t decimals) {
  if (digits.size() <= decimals) {
    digits.insert(0, decimals + 1 - digits.size(), '0');
  }
  // The point must go in before the zeros are dropped, as it shields those of the whole part:
  // "100" with 0 decimals becomes "100." and then "100". "5" with 2 decimals is padded to "005"
  // and gives "0.05".
  digits.insert(digits.size() - decimals, 1, '.');
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.ends_with('.')) {
    digits.pop_back();
  }
  return digits;
}

std::string FormatInteger(const BigInt& number, Specifier specifier) {
  if (specifier.Letter != 'e') {
    return specifier.Letter == 'x' ? hex::EncodeBig(number) : number.String();
  }
  // The sign is set apart so that padding zeros go behind it: -5 with 2 decimals is "-0.05".
  const std::string sign = number.Sign() < 0 ? "-" : "";
  const std::string digits = number.Abs().String();
  if (specifier.Decimals) {
    return sign + FixedPoint(digits, *specifier.Decimals);
  }
  // All digits but the first form the fraction: 1500 has the exponent 3 and gives "1.5e3", and 0
  // gives "0e0".
  const size_t exponent = digits.size() - 1;
  return fmt::format("{}{}e{}", sign, FixedPoint(digits, exponent), exponent);
}

/// A value that is no number, and shows itself as `text`.
std::string FormatWord(std::string_view text, char letter) {
  if (letter == 'o') {
    return fmt::format("'{}'", text);
  }
  return std::string(letter == 's' ? text : kNotANumber);
}

std::string FormatValue(const abi::Value& value, Specifier specifier) {
  const char letter = specifier.Letter;
  if (const auto* text = value.Get<std::string>()) {
    return FormatWord(*text, letter);
  }
  if (const auto* flag = value.Get<bool>()) {
    // Only "d" shows a flag as a number: true is "1" under "%d", but "NaN" under "%i".
    return letter == 'd' ? fmt::format("{:d}", *flag) : FormatWord(fmt::to_string(*flag), letter);
  }
  if (const auto* number = value.Get<BigInt>()) {
    return FormatInteger(*number, specifier);
  }
  if (const auto* address = value.Get<Address>()) {
    return FormatWord(address->Hex(), letter == 'x' ? 's' : letter);
  }
  return hex::Encode(value.GetBytes().value_or(ByteView()));
}

}  // namespace

std::string ConsoleFormat(std::string_view format, std::span<const abi::Value> values,
                          const log::Sink& complaints) {
  const std::string valid = ToValidText(format, complaints);
  std::string out;

  for (std::string_view rest = valid; !rest.empty();) {
    const bool is_percent = rest.front() == '%';
    const std::string_view spelling = is_percent ? SpecifierText(rest.substr(1)) : "";
    if (const auto specifier = ParseSpecifier(spelling); specifier && !values.empty()) {
      out += FormatValue(values.front(), *specifier);
      values = values.subspan(1);
    } else {
      // A spelling may end within a character of several bytes. The next rounds copy its other
      // bytes, so the text still comes out whole.
      out += rest.substr(0, 1 + spelling.size());
    }
    rest.remove_prefix(1 + spelling.size());
  }

  for (const abi::Value& value : values) {
    out.append(out.empty() ? "" : " ").append(FormatValue(value, {}));
  }
  return out;
}

}  // namespace cv::script
