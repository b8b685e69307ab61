/*
 * Builds a fork's chain configuration by replaying a table of upgrades, oldest first, until the
 * requested name has been applied.
 */
#include "statetest/forks.h"

namespace cv::statetest {
namespace {

struct Upgrade {
  std::string_view Name;
  void (*Apply)(Fork&);
};

// The order is part of the meaning, as each entry builds on those before it: ChainID is set once
// by the first, Merged stays true after Paris, and ConstantinopleFix overwrites the Petersburg
// block set just above it.
constexpr Upgrade kUpgrades[] = {
    {"Frontier", [](Fork& fork) { fork.Config.ChainID = 1; }},
    {"Homestead", [](Fork& fork) { fork.Config.HomesteadBlock = 0; }},
    {"EIP150", [](Fork& fork) { fork.Config.EIP150Block = 0; }},
    {"EIP158", [](Fork& fork) { fork.Config.EIP155Block = fork.Config.EIP158Block = 0; }},
    {"Byzantium", [](Fork& fork) { fork.Config.ByzantiumBlock = 0; }},
    {"Constantinople",
     [](Fork& fork) {
       // 2^64 is one more than the largest block number a uint64_t can hold, so no test block
       // reaches Petersburg.
       fork.Config.ConstantinopleBlock = 0;
       // Left unset, Petersburg would begin together with Constantinople.
       fork.Config.PetersburgBlock = BigInt(1) << 64;
     }},
    {"ConstantinopleFix", [](Fork& fork) { fork.Config.PetersburgBlock = 0; }},
    {"Istanbul", [](Fork& fork) { fork.Config.IstanbulBlock = 0; }},
    {"Berlin", [](Fork& fork) { fork.Config.BerlinBlock = 0; }},
    {"London", [](Fork& fork) { fork.Config.LondonBlock = 0; }},
    {"Paris", [](Fork& fork) { fork.Merged = true; }},
    {"Shanghai", [](Fork& fork) { fork.Config.ShanghaiTime = 0; }},
    {"Cancun", [](Fork& fork) { fork.Config.CancunTime = 0; }},
};

}  // namespace

Result<Fork> ForkNamed(std::string_view name) {
  Fork fork;
  for (const Upgrade& upgrade : kUpgrades) {
    // Applied before the name is compared, so the named fork is included: "EIP150" gets the first
    // three entries.
    upgrade.Apply(fork);
    if (upgrade.Name == name) {
      return fork;
    }
  }
  return Errorf("unknown fork {}", name);
}

}  // namespace cv::statetest
