#pragma once

#include <set>
#include <string>
#include <string_view>

// The type names that typed structured data (EIP-712) may use.
namespace cv::accounts {

/// Unlike EIP-712, this has "int" and "uint" without a size, and of arrays only the form "T[]".
const std::set<std::string, std::less<>>& ValidPrimitiveTypes();

/// Whether the whole name matches `[A-Za-z]\w*(\[\d*\])*`.
bool IsReferenceTypeName(std::string_view name);

}  // namespace cv::accounts
