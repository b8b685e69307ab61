/*
 * Answers what scripts ask about JSON and TOML texts: whether a key exists, which members an
 * object has, and which address stands at a path. Both formats are parsed to `json::Value`, so
 * they can share the code that follows a path. `ParseJsonKeys` and `ParseTomlKeys` go through
 * `LookupKeys`, which takes one step at a time and can index arrays. `ParseTomlAddress` instead
 * splits its whole path into names first and passes through objects only.
 */
#include "script/cheatcodes/documents.h"

#include <set>

#include "base/toml/toml.h"

namespace cv::script {
namespace {

using Names = std::vector<std::string>;

constexpr std::string_view kTop = "$";

/// Null counts as an object without members.
Result<json::Value> ParseJsonObject(const std::string& text) {
  json::Value document = CV_TRY(json::Parse(text));
  if (document.IsNull()) {
    // A text of null thus has no keys, rather than being an error.
    return json::Parse("{}");
  }
  if (!document.IsObject()) {
    return ErrorFrom(json::TypeError{std::string(json::KindName(document.Type())), "object"});
  }
  return document;
}

Result<Names> MemberNames(const json::Value& value) {
  if (!value.IsObject()) {
    return Errorf("JSON value (Type {}) is not an object", json::KindName(value.Type()));
  }

  Names names;
  std::set<std::string_view> seen;
  for (const json::Member& member : value.Members()) {
    // A repeated key is listed once, at its first place.
    if (seen.insert(member.Key).second) {
      names.emplace_back(member.Key);
    }
  }
  return names;
}

/// The first step of a path: a name or, where that is empty, an index.
struct Step {
  std::string_view Name;
  uint64_t Index = 0;
  std::string_view Rest;
};

Result<Step> TakePath(std::string_view path) {
  if (path.empty()) {
    return Errorf("empty keys are not supported");
  }

  // Given "a[2].b", this takes the name "a" and leaves "[2].b", keeping the bracket that marks the
  // next step as an index. From that it takes index 2 and leaves ".b".
  const size_t end = path.find_first_of(".[");
  if (end == std::string_view::npos) {
    return Step{.Name = path};
  }
  if (path[end] == '.') {
    return Step{.Name = path.substr(0, end), .Rest = path.substr(end + 1)};
  }
  if (end > 0) {
    return Step{.Name = path.substr(0, end), .Rest = path.substr(end)};
  }

  const size_t close = path.find(']');
  if (close == std::string_view::npos) {
    return Errorf("invalid query: {}", Quote(path));
  }
  const std::string_view digits = path.substr(1, close - 1);
  const std::optional<uint64_t> index = ParseInteger<uint64_t>(digits);
  if (!index) {
    return Errorf("invalid index in query: {} is not an unsigned 64-bit number", Quote(digits));
  }
  return Step{.Index = *index, .Rest = path.substr(close + 1)};
}

Result<json::Value> FollowInList(const json::Value& list, const Step& step) {
  if (!step.Name.empty()) {
    return Errorf("expected array index, but got string key in path: {}", Quote(step.Name));
  }
  // The length itself is already out of range: a list of 2 takes only 0 and 1.
  if (step.Index >= list.Size()) {
    return Errorf("index {} larger than length {}", step.Index, list.Size());
  }
  return list.At(step.Index);
}

Result<json::Value> FollowInObject(const json::Value& object, const Step& step) {
  if (step.Name.empty()) {
    return Errorf(R"(expected string key, but got index in path: "{}")", step.Index);
  }
  if (step.Name == kTop) {
    // `LookupKeys` stops by itself at a path that is just "$", so only one with a separator after
    // it comes here: "$." gives the object and "$.a" fails.
    return step.Rest.empty() ? Result<json::Value>(object)
                             : Errorf("cannot continue query after $ sign");
  }
  if (std::optional<json::Value> member = object.Find(step.Name)) {
    return *std::move(member);
  }
  return Errorf("unknown key {}", Quote(step.Name));
}

Result<Names> LookupKeys(json::Value value, std::string_view path) {
  while (!path.empty() && path != kTop) {
    const Step step = CV_TRY(TakePath(path));
    path = step.Rest;

    if (value.IsObject()) {
      value = CV_TRY(FollowInObject(value, step));
    } else if (value.IsArray()) {
      value = CV_TRY(FollowInList(value, step));
      // The dot of "[0].name" only parts the two steps.
      if (value.IsObject() && path.starts_with('.')) {
        // Left there, the dot would make the next step's name empty, which `FollowInObject`
        // refuses as an index.
        path.remove_prefix(1);
      }
    } else {
      return Errorf("cannot read keys of value of type {}", json::KindName(value.Type()));
    }
  }
  return MemberNames(value);
}

}  // namespace

Result<bool> KeyExistsJson(const std::string& text, const std::string& key) {
  return CV_TRY(ParseJsonObject(text)).Find(key).has_value();
}

Result<bool> KeyExistsToml(const std::string& text, const std::string& key) {
  return CV_TRY(toml::Parse(text)).Find(key).has_value();
}

Result<Names> ParseJsonKeys(const std::string& text, const std::string& key) {
  json::Value document = CV_TRY(ParseJsonObject(text));
  if (key != kTop && !key.starts_with('.')) {
    return Errorf(R"(key {} is invalid. A key must be "$" or start with ".")", Quote(key));
  }
  // Both "$" and "." become the empty path, which stands for the top, and ".a[2].b" becomes
  // "a[2].b".
  return LookupKeys(std::move(document), std::string_view(key).substr(1));
}

Result<Names> ParseTomlKeys(const std::string& text, const std::string& key) {
  return LookupKeys(CV_TRY(toml::Parse(text)), key);
}

Result<Address> ParseTomlAddress(const std::string& text, const std::string& key) {
  json::Value value = CV_TRY(toml::Parse(text), "failed to parse TOML");
  const Names names = SplitJSONPathKeys(key);
  if (names.empty()) {
    return Errorf("should never get here");
  }

  // Every value that a name is looked up in must be an object, so the path cannot enter an array:
  // `[0]` asks for a member named 0.
  for (const std::string& name : names) {
    if (!value.IsObject()) {
      return Errorf("key {} is not a nested map", Quote(key));
    }
    std::optional<json::Value> entry = value.Find(name);
    if (!entry) {
      return Errorf("key {} not found in TOML", Quote(name));
    }
    value = *std::move(entry);
  }

  if (!value.IsString()) {
    return Errorf("key {} is not a string", Quote(key));
  }
  if (!IsHexAddress(value.Text())) {
    return Errorf("key {} is not a valid address", Quote(key));
  }
  return HexToAddress(value.Text());
}

Names SplitJSONPathKeys(std::string_view path) {
  const std::string brackets_alike = ReplaceAll(path, "]", "[");

  Names names;
  // The path `.a["x.y"].c` gives the pieces `.a`, `"x.y"` and `.c`, besides any empty ones. Only a
  // piece that starts with a dot is split further, so the dot in x.y stays part of the name.
  for (const std::string_view piece : Split(brackets_alike, "[")) {
    std::string name(piece);
    std::erase_if(name, [](char c) { return c == '"' || c == ' '; });

    if (name.starts_with('.')) {
      for (const std::string_view part : Split(name, ".")) {
        if (!part.empty()) {
          names.emplace_back(part);
        }
      }
    } else if (!piece.empty()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace cv::script
