/*
 * Turns a line of words into EVM bytecode: the text is split at spaces, and each word adds an
 * opcode, raw bytes or a push to the end of the code.
 */
#include "assembler.h"

#include <map>

#include "base/text.h"
#include "evm/opcodes.h"

namespace cv::evm {
namespace {

Bytes AssembleWord(std::string_view word) {
  static const auto opcodes = [] {
    std::map<std::string, uint8_t, std::less<>> by_name;
    for (int op = 0; op < 256; ++op) {
      by_name[OpCodeName(op)] = op;
    }
    return by_name;
  }();

  if (word.starts_with('#')) {
    return FromHex(word.substr(1));
  }
  if (const auto found = opcodes.find(word); found != opcodes.end()) {
    return {found->second};
  }
  const BigInt number = BigInt::Parse(TrimHexPrefix(word), HasHexPrefix(word) ? 16 : 10).value();
  // Padded to one byte, 0 becomes PUSH1 0x00 and not PUSH0, which older forks lack; 49153 becomes
  // PUSH2 0xc001.
  const Bytes data = LeftPadBytes(number.ToBytes(), 1);
  return Concat(Bytes{static_cast<uint8_t>(PUSH0 + data.size())}, data);
}

}  // namespace

Bytes Assemble(std::string_view text) {
  Bytes code;
  for (const std::string_view word : Split(text, " ")) {
    if (!word.empty()) {
      Append(code, AssembleWord(word));
    }
  }
  return code;
}

}  // namespace cv::evm
