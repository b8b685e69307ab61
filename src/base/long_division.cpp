#include "base/long_division.h"

// Knuth's algorithm D. The length of the divisor is a template argument, so that the inner loops
// unroll.
namespace cv {
namespace {

template <size_t N>
using Words = std::array<uint64_t, N>;

uint64_t DivideByWord(std::span<uint64_t> number, uint64_t divisor) {
  uint64_t remainder = 0;
  for (size_t i = number.size(); i-- > 0;) {
    number[i] = limbs::Divide(remainder, number[i], divisor);
  }
  return remainder;
}

/// The first `N` words, shifted left into one more.
template <size_t N>
Words<N + 1> Shifted(const uint64_t* words, unsigned shift) {
  Words<N + 1> shifted;
  shifted[0] = words[0] << shift;
#pragma GCC unroll 8
  for (size_t i = 1; i <= N; ++i) {
    shifted[i] = limbs::ShiftLeft(i < N ? words[i] : 0, words[i - 1], shift);
  }
  return shifted;
}

/// The quotient of the top words, which is too large by at most two, and seldom by any.
template <size_t M>
uint64_t Estimate(const uint64_t* window, const uint64_t* divisor) {
  if (window[M] == divisor[M - 1]) [[unlikely]] {
    return UINT64_MAX;
  }

  uint64_t rest = window[M];
  const uint64_t digit = limbs::Divide(rest, window[M - 1], divisor[M - 1]);
  uint64_t high = 0;
  const uint64_t low = limbs::MultiplyAdd(digit, divisor[M - 2], 0, high);
  return digit - (high > rest || (high == rest && low > window[M - 2]) ? 1 : 0);
}

/// Reduces `M + 1` words by a divisor of `M` whose top bit is set. The quotient must fit a word.
template <size_t M>
uint64_t NextDigit(uint64_t* window, const uint64_t* divisor) {
  uint64_t digit = Estimate<M>(window, divisor);

  Words<M + 1> product{};
#pragma GCC unroll 4
  for (size_t i = 0; i < M; ++i) {
    product[i] = limbs::MultiplyAdd(digit, divisor[i], 0, product[M]);
  }
  uint8_t borrow = 0;
#pragma GCC unroll 5
  for (size_t i = 0; i <= M; ++i) {
    window[i] = limbs::SubtractWithBorrow(window[i], product[i], borrow);
  }

  for (; window[M] != 0; --digit) {
    uint8_t carry = 0;
    for (size_t i = 0; i < M; ++i) {
      window[i] = limbs::AddWithCarry(window[i], divisor[i], carry);
    }
    window[M] += carry;
  }
  return digit;
}

template <size_t M, size_t N>
U256 DivideByWords(std::span<uint64_t, N> number, const U256& divisor) {
  const unsigned shift = std::countl_zero(divisor[M - 1]);
  const Words<M + 1> normal = Shifted<M>(&divisor[0], shift);
  Words<N + 1> rest = Shifted<N>(number.data(), shift);

  std::ranges::fill(number, 0);
  for (size_t i = N - M + 1; i-- > 0;) {
    // Most numbers are far from full, and their leading digits need no division.
    if (rest[i + M] != 0 || rest[i + M - 1] >= normal[M - 1]) {
      number[i] = NextDigit<M>(&rest[i], normal.data());
    }
  }

  U256 remainder;
#pragma GCC unroll 4
  for (size_t i = 0; i < M; ++i) {
    remainder[i] = limbs::ShiftRight(rest[i], rest[i + 1], shift);
  }
  return remainder;
}

}  // namespace

template <size_t N>
U256 LongDivide(std::span<uint64_t, N> number, const U256& divisor) {
  if (divisor.IsUint64()) {
    size_t length = N;
    while (length > 1 && number[length - 1] == 0) {
      --length;
    }
    return DivideByWord(number.first(length), divisor[0]);
  }
  if (divisor[3] != 0) {
    return DivideByWords<4>(number, divisor);
  }
  return divisor[2] != 0 ? DivideByWords<3>(number, divisor) : DivideByWords<2>(number, divisor);
}

template U256 LongDivide(std::span<uint64_t, 4>, const U256&);
template U256 LongDivide(std::span<uint64_t, 5>, const U256&);
template U256 LongDivide(std::span<uint64_t, 8>, const U256&);

}  // namespace cv
