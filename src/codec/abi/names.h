#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

// How the names in a contract's description relate to the fields of records.
namespace cv::abi {

struct RecordField {
  std::string Name;
  std::string ABIName;  ///< Empty unless it overrides the name that `ToCamelCase` would match.
  std::string JSONKey;

  bool operator==(const RecordField&) const = default;
};

/// The shape of a caller's record, or of the records that a tuple decodes to.
struct RecordType {
  std::string Name;
  std::vector<RecordField> Fields;
};

/// "deploy_output" gives "DeployOutput".
std::string ToCamelCase(std::string_view name);

/// `raw_name` if it is free, or else the first free one of `raw_name` followed by 0, 1, 2...
std::string ResolveNameConflict(std::string_view raw_name,
                                const std::function<bool(const std::string&)>& used);

/// Whether `name` is an identifier. Letters and digits are those of Unicode.
bool IsValidFieldName(std::string_view name);

/// The position of the field that each name stands for. Names without a field are left out.
Result<std::map<std::string, size_t>> MapArgNamesToStructFields(std::span<const std::string> names,
                                                                const RecordType& record);

}  // namespace cv::abi
