/*
 * Runs frames, nested ones included, and lends each a stack and a memory store kept by depth. Run
 * fetches or builds the prepared program, Attach puts the frame on running_, the loop steps until
 * the frame has an ending, and Detach takes back what was lent. The length of running_ is both the
 * depth and the index into workspaces_, so frames must be detached in the reverse order of
 * attaching.
 */
#include "evm/interpreter/interpreter.h"

#include <new>

#include "base/defer.h"
#include "base/log/logger.h"
#include "evm/evm.h"
#include "evm/instructions/sets.h"
#include "evm/interpreter/fast_path.h"
#include "evm/interpreter/step.h"
#include "evm/limits.h"

namespace cv::evm {
namespace {

constexpr size_t kProgramCacheBytes = size_t{64} << 20;

bool WantsEveryStep(const Config& config) {
  const Hooks* tracer = config.Tracer;
  return tracer && !config.SparseTracing && (tracer->OnOpcode || tracer->OnGasChange);
}

}  // namespace

/// What the frames of one depth use in turn. It is off the native stack, which has to hold 1025
/// frames.
struct Interpreter::Workspace {
  // Being in a union spares the stack its zeroing, so the pages that it never uses stay untouched.
  Workspace() {}
  union {
    U256 Stack[kStackLimit];
  };
  Bytes MemoryStore;
};

Interpreter::Interpreter(const chain::Rules& rules, std::vector<int>& extra_eips)
    : table_(&InstructionSet(rules)), programs_(kProgramCacheBytes) {
  if (extra_eips.empty()) {
    return;
  }

  extended_table_ = std::make_unique<JumpTable>(*table_);
  table_ = extended_table_.get();
  // The list is emptied first and refilled with what succeeds, in the old order: of {a, b, c} with
  // b failing, {a, c} remains.
  for (const int eip : std::exchange(extra_eips, {})) {
    if (const Status enabled = EnableEIP(eip, *extended_table_)) {
      extra_eips.push_back(eip);
    } else {
      log::Error("EIP activation failed", "eip", eip, "error", enabled.error());
    }
  }
}

Interpreter::~Interpreter() = default;

Outcome Interpreter::Run(Frame& frame) try {
  if (frame.Contract.Code.empty()) {
    return {};
  }

  // Shared ownership keeps the program alive even if nested frames push it out of the cache.
  const std::shared_ptr<Program> program = ProgramOf(frame.Contract);
  Attach(frame, *program);
  const Defer detach([&] { Detach(frame); });

  const bool verkle = frame.EVM.Rules().IsEIP4762;
  const bool single_steps = verkle || WantsEveryStep(frame.EVM.Config);
  const auto step = verkle ? StepUnderVerkle : Step;
  // A full step follows the fast path with no look at Ending between them, so the fast path must
  // leave the frame running.
  for (step(frame); !frame.Ending; step(frame)) {
    if (!single_steps) {
      RunFastPath(frame);
    }
  }
  return *std::move(frame.Ending);
} catch (const std::bad_alloc&) {
  return ErrOutOfGas;
}

std::shared_ptr<Program> Interpreter::ProgramOf(const Contract& contract) {
  if (auto cached = programs_.Get(contract.CodeHash)) {
    return *std::move(cached);
  }

  auto program = std::make_shared<Program>(contract.Code, *table_);
  if (!contract.CodeHash.IsZero()) {
    programs_.Add(contract.CodeHash, program);
  }
  return program;
}

void Interpreter::Attach(Frame& frame, Program& program) {
  // Each workspace has its own allocation, so the stack pointers of outer frames stay valid when
  // this vector grows.
  if (workspaces_.size() == running_.size()) {
    workspaces_.push_back(std::make_unique<Workspace>());
  }
  Workspace& workspace = *workspaces_[running_.size()];
  const Frame* parent = running_.empty() ? nullptr : running_.back();
  running_.push_back(&frame);

  frame.Program = &program;
  frame.ReadOnly |= parent && parent->ReadOnly;
  frame.StackBegin = frame.StackEnd = workspace.Stack;
  frame.Memory =
      Memory(std::move(workspace.MemoryStore), parent ? parent->Memory.Room() : kMaxMemory);
}

void Interpreter::Detach(Frame& frame) {
  running_.pop_back();
  frame.Program = nullptr;
  frame.StackBegin = frame.StackEnd = nullptr;
  // Only after the pop is the size this frame's own index again. Free has zeroed the store, as the
  // next Memory requires.
  workspaces_[running_.size()]->MemoryStore = frame.Memory.Free();
}

}  // namespace cv::evm
