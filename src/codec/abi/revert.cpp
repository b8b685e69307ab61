#include "codec/abi/revert.h"

#include "codec/abi/entries.h"

namespace cv::abi {
namespace {

constexpr Selector kRevertSelector = {0x08, 0xc3, 0x79, 0xa0};  // Error(string)
constexpr Selector kPanicSelector = {0x4e, 0x48, 0x7b, 0x71};   // Panic(uint256)

constexpr std::pair<uint8_t, std::string_view> kPanicReasons[] = {
    {0x00, "generic panic"},
    {0x01, "assert(false)"},
    {0x11, "arithmetic underflow or overflow"},
    {0x12, "division or modulo by zero"},
    {0x21, "enum overflow"},
    {0x22, "invalid encoded storage byte array accessed"},
    {0x31, "out-of-bounds array access; popping on an empty array"},
    {0x32, "out-of-bounds access of an array or bytesN"},
    {0x41, "out of memory"},
    {0x51, "uninitialized function"},
};

Arguments Single(std::string_view type) { return {{.Type = Must(NewType(type))}}; }

template <class T>
Result<T> UnpackSingle(std::string_view type, ByteView data) {
  return ConvertType<T>(CV_TRY(Single(type).Unpack(data.subspan(kSelectorSize))).front());
}

}  // namespace

Result<std::string> UnpackRevert(ByteView data) {
  if (HasPrefix(data, kRevertSelector)) {
    return UnpackSingle<std::string>("string", data);
  }
  if (!HasPrefix(data, kPanicSelector)) {
    return Errorf("invalid data for unpacking");
  }

  const BigInt code = CV_TRY(UnpackSingle<BigInt>("uint256", data));
  for (const auto& [known, reason] : kPanicReasons) {
    if (code == known) {
      return std::string(reason);
    }
  }
  return "unknown panic code: " + hex::EncodeBig(code);
}

Bytes PackRevert(std::string_view message) {
  return Concat(kRevertSelector, Must(Single("string").Pack(message)));
}

}  // namespace cv::abi
