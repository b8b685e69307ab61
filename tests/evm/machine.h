#pragma once

#include "evm/evm.h"
#include "state/database.h"
#include "state/state_db.h"
#include "state/verkle/verkle_tries.h"
#include "support/matchers.h"

namespace cv::evm {

/// Code from its text. A word is an instruction's name, a number (decimal or "0x" hex) that is
/// pushed with the shortest PUSH1 to PUSH32, or "#" and hex digits that stand as they are.
Bytes Assemble(std::string_view text);

inline Address AddressOf(uint64_t number) { return BigToAddress(number); }

inline const Address kSender = AddressOf(0xaa);
inline const Address kMain = AddressOf(0xbb);
inline const Address kOther = AddressOf(0xcc);

inline constexpr uint64_t kPlentyOfGas = 10'000'000;
inline constexpr uint64_t kScriptGas = INT64_MAX;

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
