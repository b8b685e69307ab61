#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/record.h"

namespace cv::script {

/// A number as a string of decimal digits.
struct DecimalStringForm {
  static std::string Format(uint64_t value) { return std::to_string(value); }
  static Status Parse(std::string_view text, uint64_t& out);
};

/// Where one state variable, or one member of a struct, is stored.
struct StorageLayoutEntry {
  uint64_t AstId = 0;
  std::string Contract;
  std::string Label;
  uint64_t Offset = 0;
  uint64_t Slot = 0;
  std::string Type;
};

CV_RECORD(StorageLayoutEntry, CV_CAMEL_FIELD(AstId), CV_CAMEL_FIELD(Contract),
          CV_CAMEL_FIELD(Label), CV_CAMEL_FIELD(Offset),
          CV_CAMEL_FIELD(Slot).As<DecimalStringForm>(), CV_CAMEL_FIELD(Type));

struct StorageLayoutType {
  std::string Encoding;
  std::string Label;
  uint64_t NumberOfBytes = 0;
  std::string Key;
  std::string Value;
  std::string Base;
  std::vector<StorageLayoutEntry> Members;
};

CV_RECORD(StorageLayoutType, CV_CAMEL_FIELD(Encoding), CV_CAMEL_FIELD(Label),
          CV_CAMEL_FIELD(NumberOfBytes).As<DecimalStringForm>(), CV_CAMEL_FIELD(Key).OmitEmpty(),
          CV_CAMEL_FIELD(Value).OmitEmpty(), CV_CAMEL_FIELD(Base).OmitEmpty(),
          CV_CAMEL_FIELD(Members).OmitEmpty());

/// The compiler's account of a contract's storage.
struct StorageLayout {
  std::vector<StorageLayoutEntry> Storage;
  std::map<std::string, StorageLayoutType> Types;

  /// The first entry with this label.
  Result<StorageLayoutEntry> GetStorageLayoutEntry(std::string_view label) const;
  Result<StorageLayoutType> GetStorageLayoutType(const std::string& name) const;
};

CV_RECORD(StorageLayout, CV_CAMEL_FIELD(Storage), CV_CAMEL_FIELD(Types));

}  // namespace cv::script
