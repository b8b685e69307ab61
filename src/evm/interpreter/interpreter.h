#pragma once

#include <memory>
#include <vector>

#include "base/lru.h"
#include "evm/interpreter/frame.h"
#include "evm/interpreter/program.h"

namespace cv::chain {
struct Rules;
}

namespace cv::evm {

/// Runs the frames of one EVM.
class Interpreter {
 public:
  /// Takes the instruction set of `rules` with `extra_eips` on top. Those that cannot be activated
  /// are logged and removed.
  Interpreter(const chain::Rules& rules, std::vector<int>& extra_eips);
  ~Interpreter();

  const JumpTable& Table() const { return *table_; }

  /// The frames whose code is running.
  int Depth() const { return static_cast<int>(running_.size()); }

  /// Runs the frame's code to its end. It is read-only if the frame that calls it is.
  Outcome Run(Frame& frame);

 private:
  struct Workspace;

  std::shared_ptr<Program> ProgramOf(const Contract& contract);
  void Attach(Frame& frame, Program& program);
  void Detach(Frame& frame);

  const JumpTable* table_;
  std::unique_ptr<JumpTable> extended_table_;
  lru::SizeConstrainedCache<Hash, std::shared_ptr<Program>> programs_;
  std::vector<const Frame*> running_;
  std::vector<std::unique_ptr<Workspace>> workspaces_;  ///< By depth.
};

}  // namespace cv::evm
