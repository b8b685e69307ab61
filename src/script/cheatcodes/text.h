#pragma once

#include <string>
#include <string_view>

#include "script/binder/types.h"

// The text forms of the seven types that cheatcodes deal in.
namespace cv::script {

/// Integers are literals with an optional sign, in decimal or after "0x", "0b", "0o" or "0", whose
/// digits single underscores may group. Addresses, hashes and bytes are hex with a prefix. Booleans
/// are "true", "false", "1" or "0" in any case. A string stays as it is. A `BigInt` is a uint256.
template <class T>
Result<T> ParseText(std::string_view text);

template <>
Result<bool> ParseText(std::string_view text);
template <>
Result<BigInt> ParseText(std::string_view text);
template <>
Result<ABIInt256> ParseText(std::string_view text);
template <>
Result<Address> ParseText(std::string_view text);
template <>
Result<Hash> ParseText(std::string_view text);
template <>
Result<std::string> ParseText(std::string_view text);
template <>
Result<Bytes> ParseText(std::string_view text);

/// Integers in decimal, addresses with their checksum.
template <class T>
std::string ToString(const T& value) {
  if constexpr (std::same_as<T, Bytes>) {
    return hex::Encode(value);
  } else {
    return fmt::format("{}", value);
  }
}

}  // namespace cv::script
