/*
 * Supplies the fixed set of primitive type names and a hand-written matcher for the names of
 * user-defined types, with any array suffixes.
 */
#include "accounts/typed_data.h"

#include <algorithm>

#include <fmt/format.h>

namespace cv::accounts {
namespace {

// Plain ASCII ranges, so the locale has no say in what counts as a letter.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordCharacter(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

std::string_view DropWhile(std::string_view text, bool (*matches)(char)) {
  return {std::ranges::find_if_not(text, matches), text.end()};
}

}  // namespace

const std::set<std::string, std::less<>>& ValidPrimitiveTypes() {
  static const auto types = [] {
    std::set<std::string, std::less<>> names;
    const auto add = [&](const std::string& name) { names.insert({name, name + "[]"}); };

    for (const char* name : {"address", "bool", "string", "bytes", "int", "uint"}) {
      add(name);
    }
    // One pass covers three families: 32 gives "bytes32", "int256" and "uint256". With the six
    // names above and the array forms, the set has 204 entries.
    for (int bytes = 1; bytes <= 32; ++bytes) {
      add(fmt::format("bytes{}", bytes));
      add(fmt::format("int{}", 8 * bytes));
      add(fmt::format("uint{}", 8 * bytes));
    }
    return names;
  }();
  return types;
}

bool IsReferenceTypeName(std::string_view name) {
  if (name.empty() || !IsLetter(name.front())) {
    return false;
  }

  std::string_view rest = DropWhile(name, IsWordCharacter);
  // Each round takes one bracket pair: "Person[2][]" leaves "[2][]", then "[]", then nothing.
  // "Person[2" fails for want of "]", and "Person[]x" ends the loop with "x" left over.
  while (rest.starts_with('[')) {
    rest = DropWhile(rest.substr(1), IsDigit);
    if (!rest.starts_with(']')) {
      return false;
    }
    rest.remove_prefix(1);
  }
  return rest.empty();
}

}  // namespace cv::accounts
