#include "script/forge/artifact.h"

#include "base/json/decode.h"

namespace cv::script {

Status Bytecode::UnmarshalJSON(const json::Value& value) {
  Status decoded = json::DecodeFields(value, *this);

  // A placeholder is never valid hex, so sound code need not be searched for one.
  constexpr std::string_view kPlaceholderMark = "__$";
  if (!decoded && Contains(value["object"].Text(), kPlaceholderMark)) {
    return ErrLinkingUnsupported;
  }
  return decoded;
}

Status Artifact::UnmarshalJSON(const json::Value& value) {
  CV_TRY(json::DecodeFields(value, *this));
  if (RawABI.IsNull() && !value.Find("abi")) {
    return ErrEOF;
  }

  ABI = {};
  return ABI.UnmarshalJSON(RawABI);
}

}  // namespace cv::script
