#pragma once

#include <array>
#include <optional>

#include "base/hex.h"

namespace cv::enode {

/// The name of a peer-to-peer node. Its text is 64 hex digits without a prefix.
struct ID {
  std::array<uint8_t, 32> Value{};

  static Result<ID> UnmarshalText(std::string_view text);
  std::string MarshalText() const { return String(); }
  std::string String() const { return Bytes2Hex(Value); }
  std::string TerminalString() const { return Bytes2Hex(ByteView(Value).first(8)); }
  std::string DebugString() const { return fmt::format(R"(enode.HexID("{}"))", String()); }
  cv::Bytes Bytes() const { return CopyBytes(Value); }

  auto operator<=>(const ID&) const = default;
};

/// Takes digits of either case, with or without "0x".
Result<ID> ParseID(std::string_view text);

/// The digits of a node URL that is only a hex key, with or without "enode://" in any case.
std::optional<std::string_view> MatchKeyOnlyURL(std::string_view url);

}  // namespace cv::enode
