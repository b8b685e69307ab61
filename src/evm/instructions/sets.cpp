/*
 * Chooses the instruction set for a chain's rules, and applies single EIPs to a table.
 * `InstructionSet` hands out a shared, constant table, while `EnableEIP` changes the one it is
 * given, so a caller that wants extra EIPs has to work on a copy.
 */
#include "evm/instructions/sets.h"

#include "chain/config.h"
#include "evm/instructions/forks.h"

namespace cv::evm {
namespace {

using chain::Rules;

/// Built on first use: as constants, the addresses in all these tables would have to be relocated
/// at every start of the program.
template <JumpTable (*kBuild)()>
const JumpTable& Shared() {
  // Each builder has its own instantiation and so its own static, which the language initialises
  // once even if several threads arrive together. The references handed out stay valid while the
  // program runs.
  static const auto table = std::make_unique<const JumpTable>(kBuild());
  return *table;
}

/// Newest first.
constexpr std::pair<bool Rules::*, const JumpTable& (*)()> kSets[] = {
    {&Rules::IsVerkle, Shared<forks::Verkle>},
    {&Rules::IsCancun, Shared<forks::Cancun>},
    {&Rules::IsShanghai, Shared<forks::Shanghai>},
    {&Rules::IsMerge, Shared<forks::Merge>},
    {&Rules::IsLondon, Shared<forks::London>},
    {&Rules::IsBerlin, Shared<forks::Berlin>},
    {&Rules::IsIstanbul, Shared<forks::Istanbul>},
    {&Rules::IsConstantinople, Shared<forks::Constantinople>},
    {&Rules::IsByzantium, Shared<forks::Byzantium>},
    {&Rules::IsEIP158, Shared<forks::SpuriousDragon>},
    {&Rules::IsEIP150, Shared<forks::TangerineWhistle>},
    {&Rules::IsHomestead, Shared<forks::Homestead>},
};

constexpr std::pair<int, void (*)(JumpTable&)> kActivators[] = {
    {1153, forks::Enable1153}, {1344, forks::Enable1344}, {1884, forks::Enable1884},
    {2200, forks::Enable2200}, {2929, forks::Enable2929}, {3198, forks::Enable3198},
    {3529, forks::Enable3529}, {3855, forks::Enable3855}, {3860, forks::Enable3860},
    {4762, forks::Enable4762}, {5656, forks::Enable5656}, {6780, forks::Enable6780},
};

}  // namespace

const JumpTable& InstructionSet(const Rules& rules) {
  // The flags of older forks can hold along with those of a newer one, so the first match has to
  // win, and a new fork belongs above those it builds on.
  for (const auto& [holds, set] : kSets) {
    if (rules.*holds) {
      return set();
    }
  }
  // Frontier has no flag in the list; it is what remains when none holds.
  return Shared<forks::Frontier>();
}

Status EnableEIP(int eip, JumpTable& table) {
  for (const auto& [number, activate] : kActivators) {
    if (number == eip) {
      activate(table);
      return {};
    }
  }
  return Errorf("undefined eip {}", eip);
}

}  // namespace cv::evm
