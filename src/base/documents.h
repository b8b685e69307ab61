#pragma once

#include "base/output.h"
#include "base/toml/toml.h"

// Records as whole JSON and TOML files, all framed alike.
namespace cv {
namespace internal {

using DocumentDecoder = std::function<Status(std::string text)>;
using DocumentEncoder = std::function<Result<std::string>()>;

Status LoadDocument(const Path& path, std::string_view format, const DocumentDecoder& decode);
Status WriteDocument(const OutputTarget& target, std::string_view format,
                     const DocumentEncoder& encode);

}  // namespace internal

/// Keys that the record doesn't name are ignored. A path that ends in ".gz" is unpacked.
template <class T>
Result<T> LoadJSON(const Path& path) {
  T record{};
  CV_TRY(internal::LoadDocument(path, "JSON", [&](std::string text) -> Status {
    return json::DecodeInto(CV_TRY(json::Parse(std::move(text))), record);
  }));
  return record;
}

template <class T>
Result<T> LoadTOML(const Path& path) {
  T record{};
  CV_TRY(internal::LoadDocument(path, "TOML", [&](std::string_view text) -> Status {
    record = CV_TRY(toml::Unmarshal<T>(text));
    return {};
  }));
  return record;
}

/// Writes the value indented by two spaces, and a blank line after it.
template <class T>
Status WriteJSON(const T& value, const OutputTarget& target) {
  return internal::WriteDocument(target, "JSON", [&]() -> Result<std::string> {
    return CV_TRY(json::Marshal(value, {.Indent = true})) + '\n';
  });
}

template <class T>
Status WriteTOML(const T& value, const OutputTarget& target) {
  return internal::WriteDocument(target, "TOML", [&] { return toml::Marshal(value); });
}

}  // namespace cv
