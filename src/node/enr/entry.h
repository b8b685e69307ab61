#pragma once

#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"

namespace cv::enr {

/// A value of a node record: any type with an RLP form that knows its key.
template <class T>
concept Entry = requires(const T& entry) {
  { entry.ENRKey() } -> std::convertible_to<std::string_view>;
};

/// Any value under any key.
template <class T>
struct Generic {
  std::string Key;
  T Value{};

  std::string_view ENRKey() const { return Key; }
  Status EncodeRLP(rlp::EncoderBuffer& out) const { return rlp::Encode(out, Value); }
  Status DecodeRLP(rlp::Stream& stream) { return rlp::DecodeInto(stream, Value); }
};

/// The name of the record's identity scheme.
struct ID : Generic<std::string> {
  explicit ID(std::string scheme = {}) : Generic{"id", std::move(scheme)} {}
};

}  // namespace cv::enr
