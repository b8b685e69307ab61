/*
 * Makes random UUIDs and converts them from and to text. Parse brings four spellings, told apart
 * by length, to the canonical one and leaves the check of the digits to libuuid.
 */
#include "accounts/keystore/uuid.h"

#include <uuid/uuid.h>

#include "base/random.h"
#include "base/text.h"

namespace cv::keystore {
namespace {

constexpr size_t kDigits = 32;
constexpr size_t kCanonicalSize = 36;
constexpr std::string_view kURNPrefix = "urn:uuid:";

Result<std::string> ToCanonical(std::string_view text) {
  switch (text.size()) {
    case kCanonicalSize:
      return std::string(text);
    // The canonical form inside a pair such as braces, which is cut off.
    case kCanonicalSize + 2:
      return std::string(text.substr(1, kCanonicalSize));
    // 36 + 9 = 45 characters, with the prefix in either case.
    case kCanonicalSize + kURNPrefix.size():
      if (const auto prefix = text.substr(0, kURNPrefix.size()); ToLower(prefix) != kURNPrefix) {
        return Errorf("invalid urn prefix: {}", Quote(prefix));
      }
      return std::string(text.substr(kURNPrefix.size()));
    // Bare digits get hyphens, in groups of 8, 4, 4, 4 and 12.
    case kDigits:
      return fmt::format("{}-{}-{}-{}-{}", text.substr(0, 8), text.substr(8, 4), text.substr(12, 4),
                         text.substr(16, 4), text.substr(20));
    default:
      return Errorf("invalid UUID length: {}", text.size());
  }
}

}  // namespace

Result<UUID> UUID::Random() {
  // libuuid's generator would silently settle for weak randomness.
  UUID id;
  CV_TRY(SystemRandom(id.Octets));
  // The high four bits become 4, for a random UUID: 0xAB turns into 0x4B.
  id.Octets[6] = (id.Octets[6] & 0x0F) | 0x40;  // The version.
  // The top two bits become 10: 0xFF turns into 0xBF.
  id.Octets[8] = (id.Octets[8] & 0x3F) | 0x80;  // The variant.
  return id;
}

Result<UUID> UUID::Parse(std::string_view text) {
  const std::string canonical = CV_TRY(ToCanonical(text));
  UUID id;
  if (uuid_parse(canonical.c_str(), id.Octets.data()) != 0) {
    return Error("invalid UUID format");
  }
  return id;
}

std::string UUID::String() const {
  std::string text(kCanonicalSize, '\0');
  // libuuid also writes a terminating zero, which falls on the string's own.
  uuid_unparse_lower(Octets.data(), text.data());
  return text;
}

}  // namespace cv::keystore
