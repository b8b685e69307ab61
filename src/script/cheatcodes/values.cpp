/*
 * Implements the cheatcodes that carry values between text and types: environment variables,
 * conversions, the building of JSON objects, and queries of JSON and TOML documents. `AddFamily`
 * makes the same entries for each type from a few templates, which rely on `ParseText`, `ToString`
 * and the JSON encoder for what differs. Variables are kept by the host, and objects under
 * construction by the serializer in `Cheats`, so both last from one call to the next.
 */
#include "base/json/encode.h"
#include "base/text.h"
#include "script/cheatcodes/cheatcodes.h"
#include "script/cheatcodes/documents.h"
#include "script/cheatcodes/text.h"
#include "script/host.h"

namespace cv::script::cheatcodes {
namespace {

using Text = const std::string&;

Status SetEnv(Cheats& vm, Text name, Text value) {
  if (name.empty()) {
    return Errorf("env key must not be empty");
  }
  // In the usual form "name=value" the first "=" ends the name, so it can't be part of one. In a
  // value it does no harm and is allowed.
  if (name.find('=') != std::string::npos) {
    return Errorf("env key must not contain = sign");
  }
  // A NUL ends a C string, so a name or value that holds one would be cut short wherever it is
  // passed as such.
  if (name.find('\0') != std::string::npos) {
    return Errorf("env key must not contain NUL");
  }
  if (value.find('\0') != std::string::npos) {
    return Errorf("env value must not contain NUL");
  }
  vm.Host.SetEnvVar(name, value);
  return {};
}

Result<std::string> RequireVariable(Cheats& vm, Text name) {
  if (std::optional<std::string> text = vm.Host.GetEnvVar(name)) {
    return *std::move(text);
  }
  return Errorf("environment variable {} not found", Quote(name));
}

/// The empty delimiter splits a text into its characters.
std::vector<std::string_view> SplitList(std::string_view text, std::string_view delimiter) {
  if (!delimiter.empty()) {
    return Split(text, delimiter);
  }
  std::vector<std::string_view> characters;
  // Each round removes the character that was just added, so "aé" gives "a" and then the two bytes
  // of "é". The results are views into `text`, which must outlive them.
  for (; !text.empty(); text.remove_prefix(characters.back().size())) {
    characters.push_back(text.substr(0, DecodeRune(text).Size));
  }
  return characters;
}

template <class T>
Result<T> Env(Cheats& vm, Text name) {
  const std::string text = CV_TRY(RequireVariable(vm, name));
  return CV_TRY(ParseText<T>(text), "failed to parse env var {}", Quote(name));
}

template <class T>
Result<std::vector<T>> EnvList(Cheats& vm, Text name, Text delimiter) {
  const std::string text = CV_TRY(RequireVariable(vm, name));

  std::vector<T> values;
  for (const std::string_view entry : SplitList(text, delimiter)) {
    // The number of values so far is also the index of the entry at hand, from zero: with the
    // delimiter ",", the text "1,x" fails as a number at entry 1.
    values.push_back(CV_TRY(ParseText<T>(entry), "failed to parse entry {} of envVar {}",
                            values.size(), Quote(name)));
  }
  return values;
}

template <class T>
Result<T> EnvOr(Cheats& vm, Text name, T fallback) {
  // The fallback stands in for a missing variable only. One that is set but can't be parsed is
  // still an error.
  return vm.Host.GetEnvVar(name) ? Env<T>(vm, name) : std::move(fallback);
}

template <class T>
Result<std::vector<T>> EnvListOr(Cheats& vm, Text name, Text delimiter, std::vector<T> fallback) {
  return vm.Host.GetEnvVar(name) ? EnvList<T>(vm, name, delimiter) : std::move(fallback);
}

template <class T>
Result<std::string> Serialize(Cheats& vm, Text object, Text name, const T& value) {
  // The value is encoded before the serializer is called, so a failure to encode leaves the object
  // as it was.
  return vm.Serializer.SetMember(object, name,
                                 CV_TRY(json::ToValue(value), "failed to encode value"));
}

/// Adds the cheatcodes that exist once for each type.
template <class T>
void AddFamily(Table& table, const std::string& type) {
  // With the type "Uint" this gives "EnvUint" twice, for one value and for a list with a
  // delimiter. "EnvOr" and "ToString" have no type in their names, so their entries differ only in
  // their parameters.
  table.emplace_back("Env" + type, Env<T>);
  table.emplace_back("Env" + type, EnvList<T>);
  table.emplace_back("EnvOr", EnvOr<T>);
  table.emplace_back("EnvOr", EnvListOr<T>);
  table.emplace_back("Serialize" + type, Serialize<T>);
  table.emplace_back("Serialize" + type, Serialize<std::vector<T>>);

  // A string needs no conversion in either direction, so it gets neither entry.
  if constexpr (!std::same_as<T, std::string>) {
    table.emplace_back("Parse" + type, [](Cheats&, Text text) { return ParseText<T>(text); });
    table.emplace_back("ToString", [](Cheats&, const T& value) { return ToString(value); });
  }
}

// Fits a query that has no use for `Cheats` to the parameters of a cheatcode. The query is a
// template argument, so each instance is a plain function that can stand in the table.
template <auto Query>
auto OnDocument(Cheats&, Text document, Text key) {
  return Query(document, key);
}

}  // namespace

Table Values() {
  Table table = {
      {"SetEnv", SetEnv},
      {"KeyExists", OnDocument<KeyExistsJson>},
      {"KeyExistsJson", OnDocument<KeyExistsJson>},
      {"KeyExistsToml", OnDocument<KeyExistsToml>},
      {"ParseJsonKeys", OnDocument<ParseJsonKeys>},
      {"ParseTomlKeys", OnDocument<ParseTomlKeys>},
      {"ParseTomlAddress", OnDocument<ParseTomlAddress>},
      {"SerializeJson",
       [](Cheats& vm, Text object, Text text) { return vm.Serializer.Replace(object, text); }},
  };

  // The text is the ending of the cheatcode names and follows Solidity, not C++: `Hash` gives
  // "EnvBytes32", and `BigInt` gives "EnvUint".
  AddFamily<bool>(table, "Bool");
  AddFamily<BigInt>(table, "Uint");
  AddFamily<ABIInt256>(table, "Int");
  AddFamily<Address>(table, "Address");
  AddFamily<Hash>(table, "Bytes32");
  AddFamily<std::string>(table, "String");
  AddFamily<Bytes>(table, "Bytes");
  return table;
}

}  // namespace cv::script::cheatcodes
