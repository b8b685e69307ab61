#pragma once

#include <map>
#include <string>

#include "base/json/value.h"

namespace cv::script {

/// The JSON objects that scripts build member by member, each under a key of the script's choice.
/// Both operations give the object's new text, and change nothing if they fail.
class Serializer {
 public:
  /// Replaces an object by any JSON value.
  Result<std::string> Replace(const std::string& object, const std::string& text);

  /// Adds or replaces a member. Members come out sorted by name.
  Result<std::string> SetMember(const std::string& object, const std::string& name,
                                const json::Value& value);

 private:
  std::map<std::string, std::string> states_;
};

}  // namespace cv::script
