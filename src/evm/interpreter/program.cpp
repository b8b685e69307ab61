/*
 * Prepares code for running: the constructor marks the jump destinations, and stretches are worked
 * out on demand. Plan walks forward to a jump, a planned instruction or one that is not local,
 * then lets Prepend fold the path from back to front, since each stretch builds on the one after
 * it.
 */
#include "evm/interpreter/program.h"

#include <ranges>

namespace cv::evm {
namespace {

/// The data of a PUSH32 in the last byte, and a STOP after it.
constexpr size_t kPadding = 33;

/// Stretches take eight times the room of their code; this bounds that, and their gas.
constexpr size_t kMaxPlannedCode = size_t{256} << 10;

constexpr int kWordBytes = sizeof(U256);
constexpr int kStackBytes = kStackLimit * kWordBytes;
constexpr Stretch kEmptyStretch = {.StackRange = kStackBytes + 1};

bool IsJump(uint8_t op) { return op == JUMP || op == JUMPI; }

}  // namespace

Program::Program(ByteView code, const JumpTable& table)
    : table_(table),
      text_(RightPadBytes(code, code.size() + kPadding)),
      code_size_(code.size()),
      planned_size_(std::min(code.size(), kMaxPlannedCode)),
      jumpdests_(code.size() / 64 + 1),
      stretches_(planned_size_ + kPadding) {
  for (size_t position = 0; position < code.size(); ++position) {
    const uint8_t op = code[position];
    if (IsPush(op)) {
      position += ImmediateSize(op);
    } else if (op == JUMPDEST) {
      jumpdests_[position / 64] |= uint64_t{1} << position % 64;
    }
  }
}

void Program::Plan(size_t position) {
  Stretch rest = kEmptyStretch;

  unplanned_.clear();
  for (;; position += 1 + ImmediateSize(text_[position])) {
    // This test comes before the opcode is used, because the opcode of a planned instruction may
    // have been rewritten.
    if (stretches_[position].IsPlanned()) {
      rest = stretches_[position];
      break;
    }
    // A PUSH32 at planned_size_ - 1 leads to planned_size_ + 32, which is the last entry of
    // stretches_.
    if (position >= planned_size_ || table_[text_[position]].Reach != Reach::kLocal) {
      text_[position] = kLeave;
      stretches_[position] = kEmptyStretch;
      break;
    }
    unplanned_.push_back(position);
    if (IsJump(text_[position])) {
      break;
    }
  }

  for (const size_t start : std::views::reverse(unplanned_)) {
    Prepend(start, rest);
    rest = stretches_[start];
  }
}

void Program::Prepend(size_t position, const Stretch& rest) {
  uint8_t& op = text_[position];
  const Operation& operation = table_[op];
  // The limits of the rest are shifted back by what this instruction adds. ADD before an empty
  // rest needs 64 to 32768 bytes; a PUSH1 before that ADD needs 32 to 32736, so one word must be
  // there and one slot free.
  const int growth = (operation.Pushes - operation.Pops) * kWordBytes;
  const int least = std::max(operation.Pops * kWordBytes, rest.MinStack - growth);
  const int most = std::min(kStackBytes, rest.MinStack + rest.StackRange - 1 - growth);
  // No stack height suits both this instruction and the rest, so the stretches before it end here.
  if (least > most) {
    op = kLeave;
    stretches_[position] = kEmptyStretch;
    return;
  }
  stretches_[position] = {.Gas = rest.Gas + operation.ConstantGas,
                          .MinStack = static_cast<uint16_t>(least),
                          .StackRange = static_cast<uint16_t>(most - least + 1)};

  // What follows is planned already, so a jump that became kLeave is not merged. Gas and stack
  // limits still count both instructions.
  if (op == PUSH2 && IsJump(text_[position + 3]) &&
      PlannedJumpdest(LoadBigEndian<uint16_t>(&text_[position + 1]))) {
    op = text_[position + 3] == JUMP ? kJumpTo : kJumpToIf;
  }
}

}  // namespace cv::evm
