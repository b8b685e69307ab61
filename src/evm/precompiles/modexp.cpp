#include "evm/errors.h"
#include "evm/limits.h"
#include "evm/precompiles/builtins.h"

namespace cv::evm::precompiles {
namespace {

constexpr size_t kHeaderSize = 3 * kWordSize;

/// GMP works on many copies of the modulus, and ends the process if it cannot have them.
constexpr size_t kMaxModulusSize = kMaxMemory / 1024;

/// Takes up to `size` bytes off the input: a field without the zeros that would complete it.
ByteView TakeUpTo(ByteView& input, const U256& size) {
  const ByteView present = input.first(std::min<U256>(size, input.size()).Uint64());
  input = input.subspan(present.size());
  return present;
}

/// What a price depends on.
struct Work {
  BigInt Size;        ///< The bytes of the base or the modulus, whichever has more.
  BigInt Iterations;  ///< Roughly the bits of the exponent, and at least 1.
};

Work Measure(ByteView input) {
  const U256 base_size = GetWord(input, 0);
  const U256 exponent_size = GetWord(input, 1);
  const U256 modulus_size = GetWord(input, 2);
  TakeUpTo(input, kHeaderSize);
  TakeUpTo(input, base_size);

  const uint64_t head_size = std::min<U256>(exponent_size, kWordSize).Uint64();
  const U256 head = GetWord(input, 0) >> 8 * (kWordSize - head_size);
  const BigInt iterations = 8 * BigInt(exponent_size - head_size) + (head >> 1).BitLen();
  return {BigInt(std::max(base_size, modulus_size)), std::max<BigInt>(iterations, 1)};
}

BigInt MultComplexity(const BigInt& x) {
  if (x <= 64) {
    return x * x;
  }
  return x <= 1024 ? x * x / 4 + 96 * x - 3072 : x * x / 16 + 480 * x - 199680;
}

uint64_t Saturate(const BigInt& gas) { return gas.IsUint64() ? gas.Uint64() : UINT64_MAX; }

}  // namespace

uint64_t ModExpGasEIP198(ByteView input) {
  const Work work = Measure(input);
  return Saturate(MultComplexity(work.Size) * work.Iterations / 20);
}

uint64_t ModExpGasEIP2565(ByteView input) {
  const Work work = Measure(input);
  const BigInt words = (work.Size + 7) / 8;
  return std::max<uint64_t>(Saturate(words * words * work.Iterations / 3), 200);
}

Outcome BigModExp(ByteView input) {
  const uint64_t base_size = GetWord(input, 0).Uint64();
  const uint64_t exponent_size = GetWord(input, 1).Uint64();
  const uint64_t modulus_size = GetWord(input, 2).Uint64();
  if (base_size == 0 && modulus_size == 0) {
    return {};
  }
  if (std::max({base_size, exponent_size, modulus_size}) > kMaxMemory) {
    return ErrOutOfGas;
  }

  // Only the modulus ever needs its padding: an input that stops sooner makes it zero.
  TakeUpTo(input, kHeaderSize);
  const ByteView base = TakeUpTo(input, base_size);
  const ByteView exponent = TakeUpTo(input, exponent_size);
  const ByteView modulus_head = TakeUpTo(input, modulus_size);
  const ByteView digits = TrimLeftZeroes(modulus_head);
  if (digits.empty()) {
    return Bytes(modulus_size);
  }
  const size_t padding = modulus_size - modulus_head.size();
  if (digits.size() + padding > kMaxModulusSize) {
    return ErrOutOfGas;
  }

  const BigInt modulus = BigInt::FromBytes(digits) << 8 * padding;
  BigInt power = BigInt::FromBytes(base);
  mpz_powm(power.Native(), power.Native(), BigInt::FromBytes(exponent).Native(), modulus.Native());
  return LeftPadBytes(power.ToBytes(), modulus_size);
}

}  // namespace cv::evm::precompiles
