// A rollup configuration as people read it.

#include "chain/networks.h"
#include "chain/protocol_version.h"
#include "genesis/rollup/config.h"
#include "genesis/unix_time.h"

namespace cv::rollup {
namespace {

// Looks the id up by its decimal text, the key that `ChainNames` uses. An entry with an empty name
// counts as unknown, and so does an absent id unless the map has a name for "<nil>": for layer
// "L2" both give "unknown L2".
std::string NameOf(const std::optional<BigInt>& id, const ChainNames& names,
                   std::string_view layer) {
  const auto found = names.find(ChainIDText(id));
  const bool known = found != names.end() && !found->second.empty();
  return known ? found->second : fmt::format("unknown {}", layer);
}

// Uses the local time zone, so the same configuration can read differently on two machines.
std::string FormatTime(uint64_t time) {
  return genesis::FormatUnixTime(time, "%a %b %e %H:%M:%S %Z %Y", genesis::TimeZone::kLocal);
}

// Keeps three cases apart: no time, time 0, and a later time. The number is padded to ten
// characters, so that 1700000000 and a shorter one such as 5000 put their "~" in the same column.
std::string FormatForkTimeOrUnset(const chain::ForkTime& time) {
  if (!time) {
    return "(not configured)";
  }
  return *time == 0 ? "@ genesis" : fmt::format("@ {:<10} ~ {}", *time, FormatTime(*time));
}

}  // namespace

std::string Config::Description(const ChainNames& l2_chains) const {
  std::string text;
  text += fmt::format("L2 Chain ID: {} ({})\n", ChainIDText(L2ChainID),
                      NameOf(L2ChainID, l2_chains, "L2"));
  text += fmt::format("L1 Chain ID: {} ({})\n", ChainIDText(L1ChainID),
                      NameOf(L1ChainID, chain::NetworkNames(), "L1"));

  text += "Ostrel starting point:\n";
  text += fmt::format("  L2 starting time: {} ~ {}\n", Genesis.L2Time, FormatTime(Genesis.L2Time));
  text += fmt::format("  L2 block: {} {}\n", Genesis.L2.Hash, Genesis.L2.Number);
  text += fmt::format("  L1 block: {} {}\n", Genesis.L1.Hash, Genesis.L1.Number);

  text += "Post-Ostrel Network Upgrades (timestamp based):\n";
  // `Time` is a pointer to a member, so `this->*` reads this configuration's own value. A fork
  // added to `kTimedForks` appears here and in `LogDescription` without further change.
  for (const TimedFork& fork : kTimedForks) {
    text += fmt::format("  - {}: {}\n", fork.Title, FormatForkTimeOrUnset(this->*fork.Time));
  }

  text +=
      fmt::format("Node supports up to CV-Stack Protocol Version: {}\n", chain::CVStackSupport());
  if (AltDAConfig) {
    text += fmt::format("Node supports Alt-DA Mode with CommitmentType {}\n",
                        AltDAConfig->CommitmentType);
  }
  return text;
}

void Config::LogDescription(const log::Logger& logger, const ChainNames& l2_chains) const {
  std::vector<log::Attr> attrs = {
      {"l2_chain_id", log::ValueOf(L2ChainID)},
      {"l2_network", NameOf(L2ChainID, l2_chains, "L2")},
      {"l1_chain_id", log::ValueOf(L1ChainID)},
      {"l1_network", NameOf(L1ChainID, chain::NetworkNames(), "L1")},
      {"l2_start_time", Genesis.L2Time},
      {"l2_block_hash", Genesis.L2.Hash.String()},
      {"l2_block_number", Genesis.L2.Number},
      {"l1_block_hash", Genesis.L1.Hash.String()},
      {"l1_block_number", Genesis.L1.Number},
  };
  for (const TimedFork& fork : kTimedForks) {
    // The key takes the lower-case `Name`, as in "mirane_time", and the value is the banner's
    // text, not a bare number.
    attrs.push_back({fmt::format("{}_time", fork.Name), FormatForkTimeOrUnset(this->*fork.Time)});
  }
  attrs.push_back({"alt_da", AltDAEnabled()});

  logger.Write(log::LevelInfo, "Rollup Config", std::move(attrs));
}

}  // namespace cv::rollup
