/*
 * Collects a dump into a map of accounts by address, which `DumpAllocs` moves out once the walk
 * has succeeded.
 */
#include "state/dump_allocs.h"

namespace cv::state {
namespace {

class Collector final : public DumpCollector {
 public:
  void OnRoot(const Hash&) override {}

  void OnAccount(DumpAccount dumped) override {
    // The address is present because `DumpAllocs` asks for `OnlyWithAddresses`, which this
    // collector depends on.
    Allocs.Accounts[*dumped.Address] = {
        .Code = CopyBytes(dumped.Code),
        .Storage = std::move(dumped.Storage),
        .Balance = BigInt(dumped.Balance),
        .Nonce = dumped.Nonce,
    };
  }

  chain::ForgeAllocs Allocs;
};

}  // namespace

Result<chain::ForgeAllocs> DumpAllocs(const StateDB& state) {
  Collector collector;
  CV_TRY(DumpToCollector(state, collector, {.OnlyWithAddresses = true}));
  return std::move(collector.Allocs);
}

}  // namespace cv::state
