#include "net/rpc/errors.h"

namespace cv::rpc {

std::string JSONError::String() const {
  return Message.empty() ? fmt::format("json-rpc error {}", Code) : Message;
}

Error CodedError(ErrorCode code, std::string_view message) {
  return ErrorFrom(JSONError{.Code = code, .Message = std::string(message)});
}

bool IsNotificationsUnsupported(const Error& error) {
  const auto* coded = error.As<JSONError>();
  return coded != nullptr &&
         (coded->Code == kMethodNotFound || coded->Code == kLegacyNotificationsUnsupported);
}

std::string FormatErrorData(const json::Value& data) {
  constexpr size_t kLimit = 1024;

  const std::string text = data.String();
  const std::string line = text + "\n";
  return line.size() < kLimit ? text : line.substr(0, kLimit) + "... (truncated)";
}

}  // namespace cv::rpc
