/*
 * Keeps each object as JSON text, which `SetMember` decodes, changes and encodes again.
 */
#include "script/cheatcodes/serializer.h"

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::script {

Result<std::string> Serializer::Replace(const std::string& object, const std::string& text) {
  // Parsing only checks the text; what is stored is the caller's own, trimmed but not reformatted.
  CV_TRY(json::Parse(text), "invalid JSON value");
  return states_[object] = TrimSpace(text);
}

Result<std::string> Serializer::SetMember(const std::string& object, const std::string& name,
                                          const json::Value& value) {
  using Members = std::map<std::string, json::Value>;

  const auto state = states_.find(object);
  // An unknown object starts as "{}". One that `Replace` made an array fails here, as it has no
  // named members to decode.
  Members members = CV_TRY(json::Unmarshal<Members>(state != states_.end() ? state->second : "{}"),
                           "failed to decode existing JSON serializer state of {}", Quote(object));
  members[name] = value;

  std::string text = CV_TRY(json::Marshal(members),
                            "failed to encode updated JSON serializer state of {}", Quote(object));
  return states_[object] = std::move(text);
}

}  // namespace cv::script
