#include "base/hash.h"

#include "base/text.h"

namespace cv {

Result<Hash> Hash::UnmarshalText(std::string_view text) {
  Hash hash;
  CV_TRY(hex::UnmarshalFixedText("Hash", text, hash));
  return hash;
}

std::string Hash::TerminalString() const {
  const ByteView bytes = *this;
  return Bytes2Hex(bytes.first(3)) + ".." + Bytes2Hex(bytes.last(3));
}

std::string Hash::Format(char verb, bool alternate) const {
  return FormatFixedBytes(*this, String(), "hash", verb, alternate);
}

std::string FormatFixedBytes(ByteView bytes, std::string_view display, std::string_view kind,
                             char verb, bool alternate) {
  const std::string digits = alternate ? hex::Encode(bytes) : Bytes2Hex(bytes);
  switch (verb) {
    case 's':
    case 'v':
      return std::string(display);
    case 'q':
      return Quote(display);
    case 'x':
      return std::string(digits);
    case 'X':
      return ToUpper(digits);
    case 'd':
      return fmt::format("[{}]", fmt::join(bytes, " "));
    default:
      return fmt::format("%!{}({}={})", verb, kind, Bytes2Hex(bytes));
  }
}

}  // namespace cv
