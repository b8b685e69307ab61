/*
 * Converts broadcast types between text and enum, and digests a broadcast's fields into its ID.
 */
#include "script/broadcast.h"

#include "crypto/digests.h"

namespace cv::script {
namespace {

// The order must match `Kind`, whose values index this table: "create2" at index 2 is `kCreate2`.
constexpr std::array<std::string_view, 3> kTypeNames = {"call", "create", "create2"};

}  // namespace

Result<BroadcastType> BroadcastType::UnmarshalText(std::string_view text) {
  const auto* name = std::ranges::find(kTypeNames, text);
  if (name == kTypeNames.end()) {
    return Errorf("unrecognized broadcast type bytes: {}", Bytes2Hex(AsBytes(text)));
  }
  return BroadcastType(static_cast<Kind>(name - kTypeNames.begin()));
}

std::string BroadcastType::String() const { return std::string(kTypeNames[kind_]); }

Hash Broadcast::ID() const {
  // An absent value and an explicit zero give the same ID.
  const auto value = Value.value_or(0).Bytes32();
  Bytes content = Concat(From, To, Input, TrimLeftZeroes(value), Salt);
  AppendBigEndian(content, Nonce);
  return crypto::Sha256(content);
}

}  // namespace cv::script
