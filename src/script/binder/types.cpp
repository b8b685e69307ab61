/*
 * Builds ABI arguments from type names and decodes call data with them, either into a list of
 * values or straight into typed places. The second way runs the first and then converts value by
 * value, so errors tell undecodable data from a value that doesn't fit its C++ type.
 */
#include "script/binder/types.h"

#include "base/json/writer.h"

namespace cv::script {

void ABIInt256::MarshalJSON(json::Writer& writer) const { writer.WriteLiteral(String()); }

abi::Arguments MakeArguments(std::span<const std::string> types) {
  abi::Arguments arguments;
  for (const std::string& type : types) {
    arguments.push_back({.Type = Must(abi::NewType(type))});
  }
  return arguments;
}

Result<abi::Values> DecodeValues(const abi::Arguments& arguments, ByteView data) {
  Result<abi::Values> values = arguments.UnpackValues(data);
  if (!values) {
    return Errorf("failed to decode input: {}\nerr: {}", Bytes2Hex(data), values.error());
  }
  return values;
}

Status DecodeInto(std::span<const abi::Place> out, const abi::Arguments& arguments, ByteView data) {
  const abi::Values values = CV_TRY(DecodeValues(arguments, data));
  if (values.size() != out.size()) {
    return Errorf("expected {} args, got {}", out.size(), values.size());
  }
  // Stops at the first failure, with the places before it already overwritten.
  for (size_t i = 0; i < out.size(); ++i) {
    CV_TRY(out[i].Set(values[i]), "failed to convert arg {} from type {} to {}: ConvertType fail",
           i, values[i].TypeName(), out[i].TypeName());
  }
  return {};
}

}  // namespace cv::script
