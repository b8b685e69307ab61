#include "base/integers.h"

#include "base/hex.h"
#include "base/text.h"

namespace cv {

std::optional<BigInt> ParseBig256(std::string_view text) {
  if (text.empty()) {
    return BigInt();
  }
  std::optional<BigInt> value = BigInt::Parse(TrimHexPrefix(text), HasHexPrefix(text) ? 16 : 10);
  if (value && value->BitLen() > 256) {
    value.reset();
  }
  return value;
}

std::optional<uint64_t> ParseUint64(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  return ParseInteger<uint64_t>(TrimHexPrefix(text), HasHexPrefix(text) ? 16 : 10);
}

BigInt BigPow(int64_t base, int64_t exponent) {
  BigInt power;
  mpz_pow_ui(power.Native(), BigInt(base).Native(), std::max<int64_t>(exponent, 0));
  return power;
}

void ReadBits(const BigInt& value, ByteSpan buffer) {
  const Bytes bytes = value.ToBytes();
  const ByteView fitting = ByteView(bytes).last(std::min(bytes.size(), buffer.size()));
  std::ranges::copy_backward(fitting, buffer.end());
}

}  // namespace cv
