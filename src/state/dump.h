#pragma once

#include "base/clock.h"
#include "chain/alloc.h"
#include "evm/world/code.h"

namespace cv::state {

class StateDB;

struct DumpConfig {
  bool SkipCode = false;
  bool SkipStorage = false;
  bool OnlyWithAddresses = false;  ///< Leave out accounts whose hashed key has no known preimage.
  Bytes Start;                     ///< The hashed key to begin at.
  uint64_t Max = 0;                ///< The number of accounts to stop after; zero for no limit.
};

struct DumpAccount {
  U256 Balance;
  uint64_t Nonce = 0;
  Hash Root;
  Hash CodeHash;
  evm::Code Code;
  chain::Storage Storage;
  std::optional<cv::Address> Address;  ///< Absent if it is not known.
  Hash AddressHash;

  void MarshalJSON(json::Writer& writer) const;
};

/// Receives a dump.
class DumpCollector {
 public:
  virtual ~DumpCollector() = default;

  /// Called once, before any account.
  virtual void OnRoot(const Hash& root) = 0;
  virtual void OnAccount(DumpAccount account) = 0;
};

/// Walks the accounts of a committed state in the order of their hashed keys, and gives the key at
/// which to go on if `Max` cut the walk short. Fails at the first account, code or slot that cannot
/// be loaded or named; what the collector has received is then incomplete.
Result<Bytes> DumpToCollector(const StateDB& state, DumpCollector& collector,
                              const DumpConfig& config = {}, const Clock& clock = Clock::System());

}  // namespace cv::state
