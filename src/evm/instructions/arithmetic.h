/*
 * Computes on 256-bit stack words without touching the frame, which is passed only to fit the
 * common signature. x[0] is the top of the stack, and a computed result overwrites the deepest
 * operand, which is on top once the others are popped. The pops and pushes are declared in the
 * instruction table, not done here.
 */
#pragma once

#include "evm/interpreter/operation.h"
#include "evm/word.h"

// The instructions that need nothing but the stack. They are inline for the fast path.
namespace cv::evm::op {

inline void Add(Frame&, Operands x) { x[1] = x[0] + x[1]; }
inline void Mul(Frame&, Operands x) { x[1] = x[0] * x[1]; }
inline void Sub(Frame&, Operands x) { x[1] = x[0] - x[1]; }
inline void Div(Frame&, Operands x) { x[1] = x[0] / x[1]; }
inline void Sdiv(Frame&, Operands x) { x[1] = SignedDiv(x[0], x[1]); }
inline void Mod(Frame&, Operands x) { x[1] = x[0] % x[1]; }
inline void Smod(Frame&, Operands x) { x[1] = SignedMod(x[0], x[1]); }
inline void Addmod(Frame&, Operands x) { x[2] = AddMod(x[0], x[1], x[2]); }
inline void Mulmod(Frame&, Operands x) { x[2] = MulMod(x[0], x[1], x[2]); }
inline void Exp(Frame&, Operands x) { x[1] = evm::Exp(x[0], x[1]); }
// The top operand says which byte holds the sign and the one below is the value, hence the swapped
// arguments.
inline void SignExtend(Frame&, Operands x) { x[1] = evm::SignExtend(x[1], Saturate(x[0])); }

inline void Lt(Frame&, Operands x) { x[1] = x[0] < x[1]; }
inline void Gt(Frame&, Operands x) { x[1] = x[1] < x[0]; }
inline void Slt(Frame&, Operands x) { x[1] = SignedLess(x[0], x[1]); }
inline void Sgt(Frame&, Operands x) { x[1] = SignedLess(x[1], x[0]); }
inline void Eq(Frame&, Operands x) { x[1] = x[0] == x[1]; }
inline void IsZero(Frame&, Operands x) { x[0] = x[0].IsZero(); }

inline void And(Frame&, Operands x) { x[1] = x[0] & x[1]; }
inline void Or(Frame&, Operands x) { x[1] = x[0] | x[1]; }
inline void Xor(Frame&, Operands x) { x[1] = x[0] ^ x[1]; }
inline void Not(Frame&, Operands x) { x[0] = ~x[0]; }
// The amount is on top and the value below it. Cutting the amount to 64 bits instead of saturating
// it would turn 2^64 + 1 into a shift by 1.
inline void Shl(Frame&, Operands x) { x[1] = x[1] << Saturate(x[0]); }
inline void Shr(Frame&, Operands x) { x[1] = x[1] >> Saturate(x[0]); }
inline void Sar(Frame&, Operands x) { x[1] = SignedShiftRight(x[1], Saturate(x[0])); }

inline void Byte(Frame&, Operands x) {
  const uint64_t index = Saturate(x[0]);
  // Byte 0 is the most significant, but limb 0 the least. Index 10 reads limb 3 - 1 = 2 and shifts
  // it by 56 - 2 * 8 = 40.
  x[1] = index < 32 ? x[1][3 - index / 8] >> (56 - index % 8 * 8) & 0xff : 0;
}

/// For POP and JUMPDEST, whose whole effect is in their row of the table.
inline void Nothing(Frame&, Operands) {}

template <size_t N>
void Push(Frame&, Operands x) {
  // Whole limbs are read from the end of the data, and the odd bytes from its start.
  const auto limb = [data = x.Data()](size_t index) -> uint64_t {
    if (index < N / 8) {
      // For N = 20, limb 0 is the 8 bytes at data + 12 and limb 1 those at data + 4.
      return LoadBigEndian<uint64_t>(data + N - 8 * (index + 1));
    }
    if (index > N / 8 || N % 8 == 0) {
      return 0;
    }
    // For N = 20, limb 2 loads 8 bytes from the start and shifts by 64 - 4 * 8 = 32, which keeps
    // the first 4. The % 64 keeps the shift count valid where N is a multiple of 8, though such an
    // N has returned above.
    return N % 8 == 1 ? data[0] : LoadBigEndian<uint64_t>(data) >> (64 - N % 8 * 8) % 64;
  };
  x.Pushed() = {limb(0), limb(1), limb(2), limb(3)};
}

template <size_t N>
void Dup(Frame&, Operands x) {
  // DUP1 copies the top, x[0], so the index is one less than N; SWAP1 exchanges x[0] with x[1] and
  // needs no such step.
  x.Pushed() = x[N - 1];
}

template <size_t N>
void Swap(Frame&, Operands x) {
  std::swap(x[0], x[N]);
}

}  // namespace cv::evm::op
