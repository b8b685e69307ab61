#include "cli/command.h"

#include "base/integers.h"
#include "base/text.h"

namespace cv::cli {

void Invocation::Set(const Flag& flag, std::optional<std::string> value) {
  const bool is_set = value.has_value();
  values_[flag.Name] = {std::move(value).value_or(flag.Default), is_set};
  if (!flag.Alias.empty()) {
    values_[flag.Alias] = values_[flag.Name];
  }
}

bool Invocation::Bool(const std::string& name) const { return ParseBool(Text(name)).value(); }

uint64_t Invocation::Uint64(const std::string& name) const {
  return ParseUint64(Text(name)).value();
}

}  // namespace cv::cli
