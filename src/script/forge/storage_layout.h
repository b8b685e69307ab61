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

CV_RECORD(StorageLayoutEntry, CV_FIELD(AstId, "astId"), CV_FIELD(Contract, "contract"),
          CV_FIELD(Label, "label"), CV_FIELD(Offset, "offset"),
          CV_FIELD(Slot, "slot").As<DecimalStringForm>(), CV_FIELD(Type, "type"));

struct StorageLayoutType {
  std::string Encoding;
  std::string Label;
  uint64_t NumberOfBytes = 0;
  std::string Key;
  std::string Value;
  std::string Base;
  std::vector<StorageLayoutEntry> Members;
};

CV_RECORD(StorageLayoutType, CV_FIELD(Encoding, "encoding"), CV_FIELD(Label, "label"),
          CV_FIELD(NumberOfBytes, "numberOfBytes").As<DecimalStringForm>(),
          CV_FIELD(Key, "key").OmitEmpty(), CV_FIELD(Value, "value").OmitEmpty(),
          CV_FIELD(Base, "base").OmitEmpty(), CV_FIELD(Members, "members").OmitEmpty());

/// The compiler's account of a contract's storage.
struct StorageLayout {
  std::vector<StorageLayoutEntry> Storage;
  std::map<std::string, StorageLayoutType> Types;

  /// The first entry with this label.
  Result<StorageLayoutEntry> GetStorageLayoutEntry(std::string_view label) const;
  Result<StorageLayoutType> GetStorageLayoutType(const std::string& name) const;
};

CV_RECORD(StorageLayout, CV_FIELD(Storage, "storage"), CV_FIELD(Types, "types"));

}  // namespace cv::script
