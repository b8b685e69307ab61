#pragma once

#include <vector>

#include "evm/interpreter/operation.h"
#include "evm/opcodes.h"

namespace cv::evm {

/// What the instructions need together that run from one position up to and including the next
/// jump, or up to the next that is not local. Checking this once replaces a check for each.
struct Stretch {
  uint32_t Gas = 0;  ///< The sum of the constant prices.

  // The stack must hold from `MinStack` bytes up to less than `MinStack + StackRange`. No stack
  // fits a stretch that is not planned yet, so that case costs no test of its own.
  uint16_t MinStack = 0;
  uint16_t StackRange = 0;

  bool IsPlanned() const { return StackRange != 0; }
  bool Fits(size_t stack_bytes) const {
    return static_cast<uint16_t>(stack_bytes - MinStack) < StackRange;
  }
};

// What planning writes over opcodes. No instruction set defines these bytes.
inline constexpr uint8_t kLeave = INVALID;  ///< The instruction is no part of any stretch.
inline constexpr uint8_t kJumpTo = 0xb0;    ///< PUSH2 of a valid destination, then JUMP.
inline constexpr uint8_t kJumpToIf = 0xb1;  ///< The same with JUMPI.

/// Code made ready to run under one instruction set. Stretches are planned when they are first
/// reached: most of a deployment's code is data or never runs.
class Program {
 public:
  /// The table is borrowed.
  Program(ByteView code, const JumpTable& table);

  const JumpTable& Table() const { return table_; }

  /// The code with zeros after it, so that reading it needs no bounds. Opcodes of planned
  /// instructions may have been rewritten; their data has not.
  const uint8_t* Text() const { return text_.data(); }

  /// Whether `position` holds a JUMPDEST that is no push data.
  bool ValidJumpdest(uint64_t position) const {
    return position < code_size_ && IsMarked(position);
  }

  /// The same, but only where stretches are planned.
  bool PlannedJumpdest(uint64_t position) const {
    return position < planned_size_ && IsMarked(position);
  }

  /// By position. Of very large code only the start has them.
  std::span<const Stretch> Stretches() const { return stretches_; }

  /// Plans the stretch of the instruction at `position`, and of all that follow within it.
  void Plan(size_t position);

  /// The bytes that it occupies.
  size_t size() const { return text_.size() + stretches_.size() * sizeof(Stretch); }

 private:
  bool IsMarked(size_t position) const {
    return (jumpdests_[position / 64] >> position % 64 & 1) != 0;
  }

  /// Plans the instruction at `position`, given the stretch that it is followed by.
  void Prepend(size_t position, const Stretch& rest);

  const JumpTable& table_;
  Bytes text_;
  size_t code_size_;
  size_t planned_size_;
  std::vector<uint64_t> jumpdests_;
  std::vector<Stretch> stretches_;
  std::vector<uint32_t> unplanned_;  ///< Scratch for `Plan`.
};

}  // namespace cv::evm
