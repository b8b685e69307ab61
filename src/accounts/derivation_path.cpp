/*
 * Parses and prints key derivation paths such as m/44'/60'/0'/0, in which an apostrophe marks a
 * hardened component. Text and JSON input both end up in ParseDerivationPath, so they follow the
 * same rules.
 */
#include "accounts/derivation_path.h"

#include "base/integer_literal.h"
#include "base/json/decode.h"
#include "base/text.h"

namespace cv::accounts {
namespace {

Result<uint32_t> ParseComponent(std::string_view text) {
  const bool hardened = text.ends_with('\'');
  if (hardened) {
    // Trimmed again, so that a space before the apostrophe is accepted.
    text = TrimSpace(text.substr(0, text.size() - 1));
  }

  const std::optional<BigInt> index = ParseIntegerLiteral(text);
  if (!index) {
    return Errorf("invalid component: {}", text);
  }

  const uint32_t base = hardened ? kHardened : 0;
  // Keeps the sum at the end from overflowing. With BIP-32's offset of 2^31, 2147483647' is the
  // highest hardened component.
  const uint32_t highest = UINT32_MAX - base;
  if (*index < 0 || *index > highest) {
    return Errorf("component {} out of allowed {}range [0, {}]", *index,
                  hardened ? "hardened " : "", highest);
  }
  return base + static_cast<uint32_t>(index->Uint64());
}

}  // namespace

Result<DerivationPath> ParseDerivationPath(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, "/");
  const std::string_view first = TrimSpace(parts.front());
  // Both an empty text and a leading slash leave the first part empty.
  if (first.empty()) {
    return Error(
        "ambiguous path: use 'm/' prefix for absolute paths, or no leading '/' for relative ones");
  }

  const bool absolute = first == "m";
  if (absolute && parts.size() == 1) {
    return Error("empty derivation path");
  }

  // A relative path extends the default root, and its first part is a component; in an absolute
  // path that part is the "m" and is skipped.
  DerivationPath path = absolute ? DerivationPath() : DefaultRootDerivationPath();
  for (const std::string_view part : std::span(parts).subspan(absolute ? 1 : 0)) {
    path.Components.push_back(CV_TRY(ParseComponent(TrimSpace(part))));
  }
  return path;
}

Result<DerivationPath> DerivationPath::UnmarshalText(std::string_view text) {
  return ParseDerivationPath(text);
}

Status DerivationPath::UnmarshalJSON(const json::Value& value) {
  std::string text;
  CV_TRY(json::DecodeInto(value, text));

  Result<DerivationPath> parsed = ParseDerivationPath(text);
  if (!parsed) {
    // A text that does not parse leaves the path empty, while a value that is not a string returns
    // earlier and leaves it unchanged.
    Components.clear();
    return parsed.error();
  }
  *this = *std::move(parsed);
  return {};
}

std::string DerivationPath::String() const {
  std::string text = "m";
  for (const uint32_t component : Components) {
    // Undoes the offset that ParseComponent adds: kHardened + 44 is printed as 44'.
    text += fmt::format("/{}{}", component & ~kHardened, component >= kHardened ? "'" : "");
  }
  return text;
}

}  // namespace cv::accounts
