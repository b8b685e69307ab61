/*
 * Stores decoded values one by one into places of a caller's record or sequence, stopping at the
 * first failure with the earlier ones already stored.
 */
#include "codec/abi/assign.h"

namespace cv::abi::internal {

Error CannotUnmarshal(const Value& value, std::string_view type) {
  return Errorf("abi: cannot unmarshal {} in to {}", value.TypeName(), type);
}

Status SetFields(std::span<const Place> fields, const Record& record) {
  for (size_t i = 0; const Value& value : record.Fields) {
    // Two values leave a third field untouched, but three values for two fields fail.
    if (i == fields.size()) {
      return Errorf("could not find src field: {} value: {} in destination", value.TypeName(),
                    value);
    }
    CV_TRY(fields[i++].Set(value));
  }
  return {};
}

Status SetElements(std::span<const Place> elements, std::span<const Value> values) {
  for (size_t i = 0; i < std::min(elements.size(), values.size()); ++i) {
    CV_TRY(elements[i].Set(values[i]));
  }
  return {};
}

}  // namespace cv::abi::internal
