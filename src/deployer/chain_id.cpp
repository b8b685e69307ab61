/*
 * Turns the text of a chain id into a hash, reading it as hex after a leading "0x" and as decimal
 * otherwise.
 */
#include "deployer/chain_id.h"

#include "base/text.h"

namespace cv::deployer {
namespace {

Result<Hash> ParseHex(std::string_view digits) {
  const std::optional<BigInt> id = BigInt::Parse(digits, 16);
  if (!id || id->Sign() < 0) {
    return Errorf("failed to parse chain ID {}", digits);
  }
  // Sixty-four digits of f just fit, while a 1 followed by sixty-four zeros has 257 bits and stops
  // here.
  if (id->BitLen() > 256) {
    return Errorf("chain ID {} is too large", digits);
  }
  return BigToHash(*id);
}

Result<Hash> ParseDecimal(std::string_view text) {
  if (const std::optional<uint64_t> id = ParseInteger<uint64_t>(text)) {
    return BigToHash(*id);
  }
  // Only the wording of the error depends on this: 18446744073709551616, which is 2^64, is out of
  // range, while "12a" or empty text is invalid syntax.
  const bool is_number = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  return Errorf("failed to parse chain ID {}: {}", text,
                is_number ? "value out of range" : "invalid syntax");
}

}  // namespace

Result<Hash> Parse256BitChainID(std::string_view text) {
  return text.starts_with("0x") ? ParseHex(text.substr(2)) : ParseDecimal(text);
}

}  // namespace cv::deployer
