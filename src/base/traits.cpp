/*
 * Cuts a type's bare name out of a `__PRETTY_FUNCTION__` text: `[T = cv::Address]` gives
 * `Address`.
 */
#include "base/traits.h"

namespace cv::internal {

std::string TypeNameIn(std::string_view signature) {
  constexpr std::string_view kMarker = "T = ";
  std::string_view name = signature.substr(signature.find(kMarker) + kMarker.size());
  name = name.substr(0, name.find_first_of(";]<"));
  return std::string(name.substr(name.rfind(':') + 1));
}

}  // namespace cv::internal
