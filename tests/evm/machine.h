#pragma once

#include "assembler.h"
#include "evm/evm.h"
#include "state/database.h"
#include "state/state_db.h"
#include "state/verkle/verkle_tries.h"
#include "support/matchers.h"

namespace cv::evm {

enum class Fork { kFrontier, kByzantium, kLondon, kCancun, kVerkle };

/// An EVM on an empty state of its own.
class Machine {
 public:
  explicit Machine(Fork fork = Fork::kCancun, Config config = {});

  void Install(const Address& address, std::string_view text) {
    State.SetCode(address, Assemble(text));
  }

  /// Calls `kMain` from `kSender`.
  CallResult Call(uint64_t gas = kPlentyOfGas) { return Evm.Call(kSender, kMain, {}, gas, 0); }

  /// The same, with this code in place of what `kMain` had.
  CallResult Run(std::string_view text, uint64_t gas = kPlentyOfGas) {
    Install(kMain, text);
    return Call(gas);
  }

  /// The word that the code leaves on top of the stack. It must succeed.
  U256 Evaluate(const std::string& text, uint64_t gas = kPlentyOfGas);

  U256 Slot(const Address& address, const U256& key) {
    return State.GetState(address, U256ToHash(key)).ToU256();
  }

 private:
  chain::ChainConfig chain_;
  triedb::Database tries_;
  state::Database database_{tries_, nullptr, &state::VerkleTrieOpener()};

 public:
  state::StateDB State;
  EVM Evm;
};

}  // namespace cv::evm
