/*
 * Holds the operations of `Value` that walk its children in order or write the whole value out as
 * text.
 */
#include "base/json/value.h"

#include "base/json/writer.h"

namespace cv::json {

std::string_view KindName(Kind kind) {
  // Indexed by the enumerator, so the order must match that of `Kind`.
  constexpr std::string_view kNames[] = {"null", "bool", "number", "string", "array", "object"};
  return kNames[static_cast<size_t>(kind)];
}

std::optional<Value> Value::Find(std::string_view key) const {
  std::optional<Value> found;
  for (Member member : Members()) {
    if (member.Key == key) {
      // The search goes on after a match, so `{"a":1,"a":2}` gives 2 for `a`.
      found = std::move(member.Value);
    }
  }
  return found;
}

Value Value::At(size_t index) const {
  for (Value element : Elements()) {
    if (index-- == 0) {
      return element;
    }
  }
  return {};
}

std::string Value::String() const {
  Writer writer;
  writer.Write(*this);
  return Must(writer.Finish());
}

}  // namespace cv::json
