#pragma once

#include <cstdint>
#include <type_traits>

namespace cv {

using Uint128 = unsigned __int128;

/// The steps of arithmetic on numbers of several 64-bit words. Written with `Uint128` alone, g++
/// passes the halves through memory, which doubles the cost of a 256-bit sum or product. So
/// each has the processor's own instruction beside its portable form.
namespace limbs {

constexpr uint64_t AddWithCarry(uint64_t a, uint64_t b, uint8_t& carry) {
#ifdef __x86_64__
  if (!std::is_constant_evaluated()) {
    unsigned long long sum;
    carry = __builtin_ia32_addcarryx_u64(carry, a, b, &sum);
    return sum;
  }
#endif
  const Uint128 sum = Uint128{a} + b + carry;
  carry = static_cast<uint8_t>(sum >> 64);
  return static_cast<uint64_t>(sum);
}

constexpr uint64_t SubtractWithBorrow(uint64_t a, uint64_t b, uint8_t& borrow) {
#if defined(__x86_64__) && !defined(__clang__)
  if (!std::is_constant_evaluated()) {
    unsigned long long difference;
    borrow = __builtin_ia32_sbb_u64(borrow, a, b, &difference);
    return difference;
  }
#endif
  const Uint128 difference = Uint128{a} - b - borrow;
  borrow = static_cast<uint8_t>(difference >> 127);
  return static_cast<uint64_t>(difference);
}

/// The low word of `a * b + c + carry`; the high one becomes the carry.
constexpr uint64_t MultiplyAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& carry) {
#ifdef __x86_64__
  if (!std::is_constant_evaluated()) {
    const auto accumulate = [&](uint64_t& high, uint64_t term) {
      if (!__builtin_constant_p(term) || term != 0) {
        asm("addq %2, %0; adcq $0, %1" : "+r"(a), "+r"(high) : "rm"(term) : "cc");
      }
    };
    uint64_t high;
    asm("mulq %2" : "+a"(a), "=d"(high) : "rm"(b) : "cc");
    accumulate(high, c);
    accumulate(high, carry);
    carry = high;
    return a;
  }
#endif
  const Uint128 sum = Uint128{a} * b + c + carry;
  carry = static_cast<uint64_t>(sum >> 64);
  return static_cast<uint64_t>(sum);
}

/// Divides the two-word number `remainder`:`low`, whose high word is below the divisor.
inline uint64_t Divide(uint64_t& remainder, uint64_t low, uint64_t divisor) {
#ifdef __x86_64__
  asm volatile("divq %2" : "+a"(low), "+d"(remainder) : "rm"(divisor) : "cc");
  return low;
#else
  const Uint128 number = Uint128{remainder} << 64 | low;
  remainder = static_cast<uint64_t>(number % divisor);
  return static_cast<uint64_t>(number / divisor);
#endif
}

// One word of a number that is shifted by fewer than 64 bits, with what its neighbour hands over.

constexpr uint64_t ShiftLeft(uint64_t word, uint64_t below, unsigned shift) {
#ifdef __x86_64__
  if (!std::is_constant_evaluated() && !__builtin_constant_p(shift)) {
    asm("shldq %%cl, %1, %0" : "+r"(word) : "r"(below), "c"(shift) : "cc");
    return word;
  }
#endif
  return word << shift | below >> 1 >> (63 - shift);
}

constexpr uint64_t ShiftRight(uint64_t word, uint64_t above, unsigned shift) {
#ifdef __x86_64__
  if (!std::is_constant_evaluated() && !__builtin_constant_p(shift)) {
    asm("shrdq %%cl, %1, %0" : "+r"(word) : "r"(above), "c"(shift) : "cc");
    return word;
  }
#endif
  return word >> shift | above << 1 << (63 - shift);
}

}  // namespace limbs
}  // namespace cv
