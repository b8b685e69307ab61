#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cv::json {
class Value;
}

namespace cv::accounts {

/// The bit that marks a component as hardened.
inline constexpr uint32_t kHardened = 0x80000000;

/// The way from a master key to one of its descendants, such as m/44'/60'/0'/0/1.
struct DerivationPath {
  std::vector<uint32_t> Components;

  static Result<DerivationPath> UnmarshalText(std::string_view text);
  std::string MarshalText() const { return String(); }
  std::string String() const;

  /// Reads a string of `ParseDerivationPath`. A value that is not a string fails and leaves the
  /// path as it was; text that doesn't parse fails and leaves it empty.
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const DerivationPath&) const = default;
};

/// What relative paths are appended to.
inline DerivationPath DefaultRootDerivationPath() {
  return {{kHardened + 44, kHardened + 60, kHardened, 0}};
}

/// The first account.
inline DerivationPath DefaultBaseDerivationPath() {
  return {{kHardened + 44, kHardened + 60, kHardened, 0, 0}};
}

/// A path is absolute if it begins with "m/". An index may be hex ("0x"), binary ("0b") or octal
/// ("0o" or just a leading 0), and white space around it is ignored.
Result<DerivationPath> ParseDerivationPath(std::string_view text);

}  // namespace cv::accounts
