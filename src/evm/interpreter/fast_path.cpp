#include "evm/interpreter/fast_path.h"

#include "evm/evm.h"
#include "evm/instructions/forks.h"
#include "evm/interpreter/program.h"

namespace cv::evm {
namespace {

/// A local instruction differs between instruction sets only in whether it is there and in its
/// dynamic gas, so its code can be taken from the newest at compile time.
constexpr JumpTable kOperations = forks::Cancun();

/// Compares types, since under UBSan g++ takes `kFunction != nullptr` for no constant.
template <auto* kFunction>
constexpr bool kIsSet = !std::is_same_v<std::integral_constant<decltype(kFunction), kFunction>,
                                        std::integral_constant<decltype(kFunction), nullptr>>;

/// Grows the memory, which holds less than `size` bytes, if `gas` covers that, and gives the price.
[[gnu::noinline]] std::optional<uint64_t> TryGrow(Memory& memory, uint64_t size, uint64_t gas) {
  if (size > kMaxPricedMemory) {
    return std::nullopt;
  }
  const uint64_t price = memory.GrowthPrice(size);
  return price <= gas && memory.Resize(size) ? std::optional(price) : std::nullopt;
}

/// Pays all that an instruction with dynamic gas costs beyond its constant gas, or nothing.
[[gnu::noinline]] std::optional<uint64_t> TryPay(Frame& frame, const Operation& operation,
                                                 Operands operands, uint64_t gas) {
  const uint64_t size = operation.MemorySize ? operation.MemorySize(operands) : 0;
  const Result<uint64_t> price = operation.DynamicGas(frame, operands, 0);
  if (!price || *price > gas) {
    return std::nullopt;
  }
  if (size <= frame.Memory.Len()) {
    return *price;
  }
  const std::optional<uint64_t> growth = TryGrow(frame.Memory, size, gas - *price);
  return growth ? std::optional(*price + *growth) : std::nullopt;
}

/// A frame's hot fields, as locals that the compiler keeps in registers. The constant gas of the
/// rest of the present stretch is already deducted. An operation that answers false has stopped
/// the run and written the fields back.
class Runner {
 public:
  explicit Runner(Frame& frame)
      : frame_(frame),
        text_(frame.Program->Text()),
        stretches_(frame.Program->Stretches().data()),
        pc_(frame.PC),
        stack_end_(frame.StackEnd),
        gas_(frame.Gas) {}

  uint8_t NextOp() const { return text_[pc_]; }

  /// Pays for the stretch that starts here.
  [[gnu::always_inline]] bool Enter() {
    const Stretch& stretch = stretches_[pc_];
    const size_t stack_bytes = (stack_end_ - frame_.StackBegin) * sizeof(U256);
    if (!stretch.Fits(stack_bytes) || gas_ < stretch.Gas) [[unlikely]] {
      return Stop();
    }
    gas_ -= stretch.Gas;
    return true;
  }

  template <uint8_t kOp>
  [[gnu::always_inline]] bool Run() {
    if constexpr (kOp == JUMP || kOp == JUMPI) {
      return JumpToOperand<kOp == JUMPI>();
    } else if constexpr (kOp == kJumpTo || kOp == kJumpToIf) {
      return JumpToConstant<kOp == kJumpToIf>();
    } else if constexpr (kOperations[kOp].Reach == Reach::kLocal) {
      return Compute<kOp>();
    } else {
      return Leave();
    }
  }

 private:
  Operands Here() const { return {stack_end_, text_ + pc_ + 1}; }

  template <uint8_t kOp>
  [[gnu::always_inline]] bool Compute() {
    constexpr Operation kOperation = kOperations[kOp];
    if constexpr (kIsSet<kOperation.DynamicGas>) {
      if (!Deduct(TryPay(frame_, frame_.Program->Table()[kOp], Here(), gas_))) {
        return Leave();
      }
    } else if constexpr (kIsSet<kOperation.MemorySize>) {
      const uint64_t size = kOperation.MemorySize(Here());
      if (size > frame_.Memory.Len()) [[unlikely]] {
        if (!Deduct(TryGrow(frame_.Memory, size, gas_))) {
          return Leave();
        }
      }
    }

    kOperation.Execute(frame_, Here());
    stack_end_ += kOperation.Pushes - kOperation.Pops;
    pc_ += 1 + ImmediateSize(kOp);
    return true;
  }

  template <bool kConditional>
  [[gnu::always_inline]] bool JumpToOperand() {
    if (kConditional && Here()[1].IsZero()) {
      return GoTo(pc_ + 1, 2);
    }
    const uint64_t destination = Saturate(Here()[0]);
    if (!frame_.Program->PlannedJumpdest(destination) || frame_.EVM.Cancelled()) [[unlikely]] {
      return Leave();
    }
    return Land(destination, kConditional ? 2 : 1);
  }

  template <bool kConditional>
  [[gnu::always_inline]] bool JumpToConstant() {
    if (kConditional && Here()[0].IsZero()) {
      return GoTo(pc_ + 4, 1);
    }
    if (frame_.EVM.Cancelled()) [[unlikely]] {
      return Leave();
    }
    return Land(LoadBigEndian<uint16_t>(Here().Data()), kConditional ? 1 : 0);
  }

  [[gnu::always_inline]] bool GoTo(size_t position, size_t pops) {
    stack_end_ -= pops;
    pc_ = position;
    return Enter();
  }

  /// The JUMPDEST is paid for with its stretch, and has nothing else to do.
  [[gnu::always_inline]] bool Land(size_t destination, size_t pops) {
    if (!GoTo(destination, pops)) {
      return false;
    }
    ++pc_;
    return true;
  }

  [[gnu::always_inline]] bool Deduct(std::optional<uint64_t> price) {
    gas_ -= price.value_or(0);
    return price.has_value();
  }

  /// Stops within a stretch, whose rest then has to be paid for again.
  [[gnu::always_inline]] bool Leave() {
    gas_ += stretches_[pc_].Gas;
    return Stop();
  }

  [[gnu::always_inline]] bool Stop() {
    frame_.PC = pc_;
    frame_.StackEnd = stack_end_;
    frame_.Gas = gas_;
    return false;
  }

  Frame& frame_;
  const uint8_t* const text_;
  const Stretch* const stretches_;
  size_t pc_;
  U256* stack_end_;
  uint64_t gas_;
};

// clang-format off
#define CV_SIXTEEN_BYTES(X, high)                                                 \
  X(high##0) X(high##1) X(high##2) X(high##3) X(high##4) X(high##5) X(high##6) X(high##7) \
  X(high##8) X(high##9) X(high##a) X(high##b) X(high##c) X(high##d) X(high##e) X(high##f)
#define CV_EVERY_BYTE(X)                                                                          \
  CV_SIXTEEN_BYTES(X, 0x0) CV_SIXTEEN_BYTES(X, 0x1) CV_SIXTEEN_BYTES(X, 0x2) CV_SIXTEEN_BYTES(X, 0x3) \
  CV_SIXTEEN_BYTES(X, 0x4) CV_SIXTEEN_BYTES(X, 0x5) CV_SIXTEEN_BYTES(X, 0x6) CV_SIXTEEN_BYTES(X, 0x7) \
  CV_SIXTEEN_BYTES(X, 0x8) CV_SIXTEEN_BYTES(X, 0x9) CV_SIXTEEN_BYTES(X, 0xa) CV_SIXTEEN_BYTES(X, 0xb) \
  CV_SIXTEEN_BYTES(X, 0xc) CV_SIXTEEN_BYTES(X, 0xd) CV_SIXTEEN_BYTES(X, 0xe) CV_SIXTEEN_BYTES(X, 0xf)
#define CV_ADDRESS_OF_HANDLER(op) &&handle_##op,
#define CV_HANDLER(op)              \
  handle_##op:                      \
  if (!runner.Run<op>()) {          \
    return;                         \
  }                                 \
  goto *kHandlers[runner.NextOp()];
// clang-format on

/// Each handler jumps straight to the next: with so little else left to do for an instruction, the
/// way round through a `switch` would add a third.
[[gnu::flatten]] void RunPlanned(Frame& frame) {
  static const void* const kHandlers[] = {CV_EVERY_BYTE(CV_ADDRESS_OF_HANDLER)};

  Runner runner(frame);
  if (!runner.Enter()) {
    return;
  }
  goto* kHandlers[runner.NextOp()];
  CV_EVERY_BYTE(CV_HANDLER)
}

}  // namespace

void RunFastPath(Frame& frame) {
  Program& program = *frame.Program;
  const std::span<const Stretch> stretches = program.Stretches();
  if (frame.PC >= stretches.size() || frame.EVM.Cancelled()) {
    return;
  }

  do {
    if (!stretches[frame.PC].IsPlanned()) {
      program.Plan(frame.PC);
    }
    if (program.Text()[frame.PC] == kLeave) {
      return;
    }
    RunPlanned(frame);
  } while (!stretches[frame.PC].IsPlanned());
}

}  // namespace cv::evm
