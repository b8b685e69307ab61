/*
 * Finds out whether a new chain configuration would change the rules of blocks that already exist.
 * One pass compares the forks in a fixed order and keeps the first mismatch at the given head.
 * CheckCompatible repeats the pass with the head lowered to that mismatch's rewind point, so that
 * earlier conflicts surface too, until a pass finds none or the same point again.
 */
#include "chain/compatibility.h"

namespace cv::chain {
namespace {

/// The point just before the earlier of two activations, or zero.
template <class T>
T Before(const std::optional<T>& a, const std::optional<T>& b) {
  // A present activation wins over an absent one: 100 and absent give 99, and two absent ones give
  // zero.
  const T first = (a && (!b || *a < *b) ? a : b).value_or(0);
  // Times are unsigned, so zero must not be decremented.
  return first > 0 ? first - 1 : T(0);
}

template <class T>
std::string Show(const std::optional<T>& value, std::string_view absent) {
  return value ? fmt::format("{}", *value) : std::string(absent);
}

/// Compares two configurations at one head, and keeps the first mismatch that it is shown.
struct Comparison {
  const ChainConfig& Stored;
  const ChainConfig& Updated;
  uint64_t Height = 0;
  uint64_t HeadTime = 0;
  uint64_t GenesisTime = 0;
  std::optional<ConfigCompatError> First;

  // A fork may move while neither position has been reached. With 100 stored and 200 updated,
  // height 50 is no conflict, but at height 150 the fork at 100 has already applied.
  bool Conflict(const ForkBlock& a, const ForkBlock& b) const {
    return a != b && (IsForked(a, Height) || IsForked(b, Height));
  }

  /// Blames the upgrade `fork` for a mismatch, if there is one.
  void BlockIf(bool mismatch, std::string what, ForkBlock ChainConfig::* fork) {
    // Later mismatches are dropped, so the order of calls in Run decides which one a pass reports.
    if (mismatch && !First) {
      First = {.What = std::move(what),
               .StoredBlock = Stored.*fork,
               .NewBlock = Updated.*fork,
               .RewindToBlock = Before(Stored.*fork, Updated.*fork).Uint64()};
    }
  }

  void Block(std::string_view name, ForkBlock ChainConfig::* fork) {
    BlockIf(Conflict(Stored.*fork, Updated.*fork), fmt::format("{} fork block", name), fork);
  }

  void Time(std::string_view name, ForkTime ChainConfig::* fork) {
    const ForkTime& a = Stored.*fork;
    const ForkTime& b = Updated.*fork;
    // One side before genesis is enough to pass over the pair, even if the other side lies after
    // it.
    const bool before_genesis = (a && *a < GenesisTime) || (b && *b < GenesisTime);
    if (!First && a != b && (IsForked(a, HeadTime) || IsForked(b, HeadTime)) && !before_genesis) {
      First = {.What = fmt::format("{} fork timestamp", name),
               .StoredTime = a,
               .NewTime = b,
               .RewindToTime = Before(a, b)};
    }
  }

  std::optional<ConfigCompatError> Run();
};

std::optional<ConfigCompatError> Comparison::Run() {
  Block("Homestead", &ChainConfig::HomesteadBlock);
  Block("DAO", &ChainConfig::DAOForkBlock);
  // The flag matters from the fork on. If the fork blocks themselves conflict, the call above has
  // already kept that mismatch.
  BlockIf(Stored.IsDAOFork(Height) && Stored.DAOForkSupport != Updated.DAOForkSupport,
          "DAO fork support flag", &ChainConfig::DAOForkBlock);
  Block("EIP150", &ChainConfig::EIP150Block);
  Block("EIP155", &ChainConfig::EIP155Block);
  Block("EIP158", &ChainConfig::EIP158Block);
  BlockIf(Stored.IsEIP158(Height) && Stored.ChainID != Updated.ChainID, "EIP158 chain ID",
          &ChainConfig::EIP158Block);
  Block("Byzantium", &ChainConfig::ByzantiumBlock);
  Block("Constantinople", &ChainConfig::ConstantinopleBlock);
  // Petersburg comes with Constantinople by default, so saying so later changes nothing.
  if (Conflict(Stored.ConstantinopleBlock, Updated.PetersburgBlock)) {
    // Stored Constantinople at 100 without Petersburg, against updated Petersburg at 100, does not
    // get here, though absent and 100 differ.
    Block("Petersburg", &ChainConfig::PetersburgBlock);
  }
  Block("Istanbul", &ChainConfig::IstanbulBlock);
  Block("Muir Glacier", &ChainConfig::MuirGlacierBlock);
  Block("Berlin", &ChainConfig::BerlinBlock);
  Block("London", &ChainConfig::LondonBlock);
  Block("Arrow Glacier", &ChainConfig::ArrowGlacierBlock);
  Block("Gray Glacier", &ChainConfig::GrayGlacierBlock);
  Block("Merge netsplit", &ChainConfig::MergeNetsplitBlock);

  Time("Shanghai", &ChainConfig::ShanghaiTime);
  Time("Cancun", &ChainConfig::CancunTime);
  Time("Prague", &ChainConfig::PragueTime);
  Time("Verkle", &ChainConfig::VerkleTime);

  Block("Ostrel", &ChainConfig::OstrelBlock);
  Time("Mirane", &ChainConfig::MiraneTime);
  Time("Tolvek", &ChainConfig::TolvekTime);
  Time("Pannor", &ChainConfig::PannorTime);
  Time("Vostel", &ChainConfig::VostelTime);
  Time("Lumbra", &ChainConfig::LumbraTime);
  Time("Nessary", &ChainConfig::NessaryTime);
  Time("Joralin", &ChainConfig::JoralinTime);
  return First;
}

}  // namespace

std::string ConfigCompatError::String() const {
  if (StoredBlock || NewBlock) {
    return fmt::format(
        "mismatching {} in database (have block {}, want block {}, rewindto block {})", What,
        Show(StoredBlock, "<nil>"), Show(NewBlock, "<nil>"), RewindToBlock);
  }
  if (StoredTime || NewTime) {
    return fmt::format(
        "mismatching {} in database (have timestamp {}, want timestamp {}, rewindto timestamp {})",
        What, Show(StoredTime, "nil"), Show(NewTime, "nil"), RewindToTime);
  }
  return "";
}

std::optional<ConfigCompatError> CheckCompatible(const ChainConfig& stored,
                                                 const ChainConfig& updated, uint64_t height,
                                                 uint64_t time,
                                                 std::optional<uint64_t> genesis_time) {
  std::optional<ConfigCompatError> deepest;
  while (true) {
    // Without a genesis time zero stands in, and no activation lies before that.
    auto next = Comparison{stored, updated, height, time, genesis_time.value_or(0)}.Run();
    // A fork at block zero is active at height zero too, so its mismatch returns on the next pass.
    // Without this test the loop would not end.
    if (!next || (deepest && next->RewindToBlock == deepest->RewindToBlock &&
                  next->RewindToTime == deepest->RewindToTime)) {
      return deepest;
    }

    // At height 300 a fork moved from 200 to 250 gives 199. If at 199 another, moved from 180 to
    // 190, gives 179, that second mismatch replaces the first.
    deepest = std::move(next);
    if (deepest->RewindToTime != 0) {
      time = deepest->RewindToTime;
    } else {
      height = deepest->RewindToBlock;
    }
  }
}

}  // namespace cv::chain
