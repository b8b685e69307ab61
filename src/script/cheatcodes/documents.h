#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/address.h"

// What scripts may ask of a JSON or TOML text.
namespace cv::script {

/// Whether the document has a top-level member of exactly this name; `key` is not a path.
Result<bool> KeyExistsJson(const std::string& text, const std::string& key);
Result<bool> KeyExistsToml(const std::string& text, const std::string& key);

/// The member names of the object at a path such as ".a[2].b", or "$" for the top.
Result<std::vector<std::string>> ParseJsonKeys(const std::string& text, const std::string& key);

/// The same, with paths that have no leading dot.
Result<std::vector<std::string>> ParseTomlKeys(const std::string& text, const std::string& key);

/// The address at a path such as `.a["x.y"].c`.
Result<Address> ParseTomlAddress(const std::string& text, const std::string& key);

/// The names along a path of `ParseTomlAddress`: a, x.y and c for the one above.
std::vector<std::string> SplitJSONPathKeys(std::string_view path);

}  // namespace cv::script
