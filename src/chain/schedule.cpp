/*
 * Walks a chain's upgrades in their fixed order to refuse a schedule that leaves out a required
 * one or starts one before its predecessor, and renders the same settings as text. The check turns
 * the configuration into a table of steps and compares each with the last step that counts,
 * stopping at the first error. The text is joined from the consensus engine, the block forks, the
 * merge and the time forks, each built by its own helper. Nothing here changes the configuration,
 * and describing it does not run the check.
 */
#include <span>

#include "chain/config.h"
#include "chain/networks.h"

// Checks and describes a configuration's schedule of upgrades.
namespace cv::chain {
namespace {

constexpr std::string_view kUpgradePages =
    "https://github.com/ethereum/execution-specs/blob/master/network-upgrades/mainnet-upgrades";

std::string PageAddress(std::string_view page) {
  return fmt::format("{}/{}.md", kUpgradePages, page);
}

// An unset number becomes "<nil>", which Description also uses as its lookup key when there is no
// chain id.
std::string OrNil(const std::optional<BigInt>& number) {
  return number ? number->String() : "<nil>";
}

/// An upgrade's place in the order.
struct Step {
  std::string_view Name;
  // A step sets Block or Time but not both, and neither while the upgrade is unscheduled.
  ForkBlock Block;
  ForkTime Time;
  // An optional step may stay unset without blocking the later ones.
  bool Optional = false;

  // Tests presence and not value, so an upgrade at block 0 is enabled.
  bool Enabled() const { return Block || Time; }

  // Needs an enabled step, since with neither point set it would dereference an empty Time.
  // CheckOrder keeps to this: it prints `last` only once the first test has shown that both steps
  // are enabled.
  std::string String() const {
    return Block ? fmt::format("{} enabled at block {}", Name, *Block)
                 : fmt::format("{} enabled at timestamp {}", Name, *Time);
  }
};

Status CheckOrder(const Step& last, const Step& next) {
  if (!last.Enabled() && next.Enabled()) {
    return Errorf("unsupported fork ordering: {} not enabled, but {}", last.Name, next);
  }
  // An empty optional compares below any value, so the step from block forks to time forks passes
  // without a comparison: with London at block 100 and Shanghai at time 50, last.Time is empty and
  // the test is false. Equal points pass too, which lets several upgrades start together at block
  // 0.
  if ((next.Block && last.Block > next.Block) || (next.Time && last.Time > next.Time)) {
    return Errorf("unsupported fork ordering: {}, but {}", last, next);
  }
  return {};
}

// The tests run by precedence: Corvane hides any other engine, and Ethash wins if Clique is set as
// well. Ethash with a terminal difficulty that has not been passed gives "Beacon (proof-of-stake),
// merging from Ethash (proof-of-work)".
std::string DescribeConsensus(const ChainConfig& config) {
  if (config.Corvane) {
    return "Corvane";
  }
  if (!config.Ethash && !config.Clique) {
    return "unknown";
  }

  std::string engine = config.Ethash ? "Ethash (proof-of-work)" : "Clique (proof-of-authority)";
  if (!config.TerminalTotalDifficulty) {
    return engine;
  }
  return fmt::format("Beacon (proof-of-stake), {} from {}",
                     config.TerminalTotalDifficultyPassed ? "merged" : "merging", engine);
}

std::string DescribeBlockForks(const ChainConfig& config) {
  const struct {
    std::string_view Label;
    const ForkBlock& Block;
    std::string_view Page;
    // Hides the row of an unset fork, for the same forks that CheckConfigForkOrder marks optional.
    // Other unset forks show as "#<nil>".
    bool OnlyIfSet = false;
  } rows[] = {
      {"Homestead:", config.HomesteadBlock, "homestead"},
      {"DAO Fork:", config.DAOForkBlock, "dao-fork", true},
      {"Tangerine Whistle (EIP 150):", config.EIP150Block, "tangerine-whistle"},
      {"Spurious Dragon/1 (EIP 155):", config.EIP155Block, "spurious-dragon"},
      {"Spurious Dragon/2 (EIP 158):", config.EIP158Block, "spurious-dragon"},
      {"Byzantium:", config.ByzantiumBlock, "byzantium"},
      {"Constantinople:", config.ConstantinopleBlock, "constantinople"},
      {"Petersburg:", config.PetersburgBlock, "petersburg"},
      {"Istanbul:", config.IstanbulBlock, "istanbul"},
      {"Muir Glacier:", config.MuirGlacierBlock, "muir-glacier", true},
      {"Berlin:", config.BerlinBlock, "berlin"},
      {"London:", config.LondonBlock, "london"},
      {"Arrow Glacier:", config.ArrowGlacierBlock, "arrow-glacier", true},
      {"Gray Glacier:", config.GrayGlacierBlock, "gray-glacier", true},
  };

  std::string text = "Pre-Merge hard forks (block based):\n";
  for (const auto& [label, block, page, only_if_set] : rows) {
    if (block || !only_if_set) {
      // The longest label has 28 characters, so a width of 29 leaves one space before the number.
      text += fmt::format(" - {:<29}#{:<8} ({})\n", label, OrNil(block), PageAddress(page));
    }
  }
  return text;
}

std::string DescribeMerge(const ChainConfig& config) {
  if (!config.TerminalTotalDifficulty) {
    return fmt::format(
        "The Merge is not yet available for this network!\n"
        " - Hard-fork specification: {}\n",
        PageAddress("paris"));
  }

  std::string text = fmt::format(
      "Merge configured:\n"
      " - Hard-fork specification:    {}\n"
      " - Network known to be merged: {}\n"
      " - Total terminal difficulty:  {}\n",
      PageAddress("paris"), config.TerminalTotalDifficultyPassed, *config.TerminalTotalDifficulty);
  // Reached only with a terminal difficulty, so without one a configured netsplit block is not
  // shown.
  if (config.MergeNetsplitBlock) {
    text += fmt::format(" - Merge netsplit block:       #{:<8}\n", *config.MergeNetsplitBlock);
  }
  return text;
}

std::string DescribeTimeForks(const ChainConfig& config) {
  const struct {
    std::string_view Label;
    ForkTime Time;
    std::string_view Page;
    // The width that the label is padded to. At 30 the time stands one column further right than
    // in the other rows.
    int Width = 29;
  } rows[] = {
      {"Shanghai:", config.ShanghaiTime, "shanghai"},
      {"Cancun:", config.CancunTime, "cancun"},
      {"Prague:", config.PragueTime},
      {"Verkle:", config.VerkleTime},
      {"Mirane:", config.MiraneTime},
      {"Tolvek:", config.TolvekTime},
      {"Pannor:", config.PannorTime},
      {"Vostel:", config.VostelTime},
      {"Lumbra:", config.LumbraTime},
      {"Nessary:", config.NessaryTime, "", 30},
      {"Joralin:", config.JoralinTime},
  };

  std::string text = "Post-Merge hard forks (timestamp based):\n";
  for (const auto& [label, time, page, width] : rows) {
    if (time) {
      const std::string link = page.empty() ? "" : fmt::format(" ({})", PageAddress(page));
      // The nested braces take the width from the argument after the label, so `width` must stay
      // second.
      text += fmt::format(" - {:<{}}@{:<10}{}\n", label, width, *time, link);
    }
  }
  return text;
}

}  // namespace

Status ChainConfig::CheckConfigForkOrder() const {
  // The order of the rows is the rule being checked, so a new upgrade belongs between its
  // neighbours in time.
  const Step steps[] = {
      {.Name = "homesteadBlock", .Block = HomesteadBlock},
      {.Name = "daoForkBlock", .Block = DAOForkBlock, .Optional = true},
      {.Name = "eip150Block", .Block = EIP150Block},
      {.Name = "eip155Block", .Block = EIP155Block},
      {.Name = "eip158Block", .Block = EIP158Block},
      {.Name = "byzantiumBlock", .Block = ByzantiumBlock},
      {.Name = "constantinopleBlock", .Block = ConstantinopleBlock},
      {.Name = "petersburgBlock", .Block = PetersburgBlock},
      {.Name = "istanbulBlock", .Block = IstanbulBlock},
      {.Name = "muirGlacierBlock", .Block = MuirGlacierBlock, .Optional = true},
      {.Name = "berlinBlock", .Block = BerlinBlock},
      {.Name = "londonBlock", .Block = LondonBlock},
      {.Name = "arrowGlacierBlock", .Block = ArrowGlacierBlock, .Optional = true},
      {.Name = "grayGlacierBlock", .Block = GrayGlacierBlock, .Optional = true},
      {.Name = "mergeNetsplitBlock", .Block = MergeNetsplitBlock, .Optional = true},
      {.Name = "shanghaiTime", .Time = ShanghaiTime},
      {.Name = "cancunTime", .Time = CancunTime, .Optional = true},
      {.Name = "pragueTime", .Time = PragueTime, .Optional = true},
      {.Name = "verkleTime", .Time = VerkleTime, .Optional = true},
  };

  // Homestead has nothing before it to be compared with. It is not optional, so leaving it unset
  // while a later step is set fails.
  const Step* last = &steps[0];
  for (const Step& step : std::span(steps).subspan(1)) {
    CV_TRY(CheckOrder(*last, step));
    // An unset optional step is passed over, while an unset required one becomes `last` and makes
    // a later enabled step fail. With Istanbul at 50, Muir Glacier unset and Berlin at 40, Berlin
    // is compared with Istanbul and refused.
    if (step.Enabled() || !step.Optional) {
      last = &step;
    }
  }
  return {};
}

std::string ChainConfig::Description() const {
  const std::string id = OrNil(ChainID);
  const auto named = NetworkNames().find(id);
  const std::string name = named != NetworkNames().end() ? named->second : "unknown";
  // Each section ends with its own newline, so the newlines between the placeholders leave blank
  // lines.
  return fmt::format("Chain ID:  {} ({})\nConsensus: {}\n\n{}\n{}\n{}", id, name,
                     DescribeConsensus(*this), DescribeBlockForks(*this), DescribeMerge(*this),
                     DescribeTimeForks(*this));
}

}  // namespace cv::chain
