#pragma once

#include "base/address.h"
#include "base/hash.h"

// The registry's spelling of bytes: it insists on a lower-case "0x", and writes checksums.
namespace cv::registry {

/// Reads "0x" and the digits of exactly `size` bytes.
Result<Bytes> DecodeHexText(std::string_view text, size_t size);

template <ByteArray T>
struct FixedHex {
  T Value;

  static Result<FixedHex> UnmarshalText(std::string_view text) {
    return FixedHex{BytesTo<T>(CV_TRY(DecodeHexText(text, T::size())))};
  }

  std::string MarshalText() const { return Value.String(); }
  std::string String() const { return MarshalText(); }

  bool operator==(const FixedHex&) const = default;
};

using Address = FixedHex<cv::Address>;
using Hash = FixedHex<cv::Hash>;

struct HexBytes {
  Bytes Value;

  static Result<HexBytes> UnmarshalText(std::string_view text) {
    return HexBytes{CV_TRY(DecodeHexText(text, TrimHexPrefix(text).size() / 2))};
  }

  std::string MarshalText() const { return hex::Encode(Value); }
  std::string String() const { return MarshalText(); }

  bool operator==(const HexBytes&) const = default;
};

}  // namespace cv::registry
