/*
 * Builds each chain configuration by layers: a base puts the block-numbered upgrades up to London
 * at block 0, and the other functions take it by value, then set or clear what differs. Mainnet is
 * written out in full instead, because its upgrades came at different heights. The table of
 * network names is the one piece of shared state here.
 */
#include "chain/networks.h"

namespace cv::chain {
namespace {

// Sets no DAO fork block, no Arrow or Gray Glacier and no timed upgrade, so a caller that needs
// one must add it.
ChainConfig LondonFromGenesis(const BigInt& chain_id) {
  return {
      .ChainID = chain_id,
      .HomesteadBlock = 0,
      .EIP150Block = 0,
      .EIP155Block = 0,
      .EIP158Block = 0,
      .ByzantiumBlock = 0,
      .ConstantinopleBlock = 0,
      .PetersburgBlock = 0,
      .IstanbulBlock = 0,
      .MuirGlacierBlock = 0,
      .BerlinBlock = 0,
      .LondonBlock = 0,
  };
}

ChainConfig MergedTestnet(uint64_t chain_id, uint64_t terminal_total_difficulty) {
  ChainConfig config = LondonFromGenesis(chain_id);
  config.DAOForkSupport = true;
  config.TerminalTotalDifficulty = terminal_total_difficulty;
  config.TerminalTotalDifficultyPassed = true;
  config.Ethash = EthashConfig();
  return config;
}

}  // namespace

// The product, 5.875 * 10^22, does not fit in 64 bits, so the first factor is a `BigInt` before
// the multiplication starts.
BigInt MainnetTerminalTotalDifficulty() { return BigInt(58'750) * 1'000'000'000'000'000'000; }

ChainConfig MainnetChainConfig() {
  return {
      .ChainID = 1,
      .HomesteadBlock = 1'150'000,
      .DAOForkBlock = 1'920'000,
      .DAOForkSupport = true,
      .EIP150Block = 2'463'000,
      .EIP155Block = 2'675'000,
      .EIP158Block = 2'675'000,
      .ByzantiumBlock = 4'370'000,
      .ConstantinopleBlock = 7'280'000,
      .PetersburgBlock = 7'280'000,
      .IstanbulBlock = 9'069'000,
      .MuirGlacierBlock = 9'200'000,
      .BerlinBlock = 12'244'000,
      .LondonBlock = 12'965'000,
      .ArrowGlacierBlock = 13'773'000,
      .GrayGlacierBlock = 15'050'000,
      .ShanghaiTime = 1'681'338'455,
      .CancunTime = 1'710'338'135,
      .TerminalTotalDifficulty = MainnetTerminalTotalDifficulty(),
      .TerminalTotalDifficultyPassed = true,
      .DepositContractAddress = HexToAddress("0x00000000219ab540356cbb839cbe05303d7705fa"),
      .Ethash = EthashConfig(),
  };
}

ChainConfig HoleskyChainConfig() {
  ChainConfig config = MergedTestnet(17'000, 0);
  // Absent is not the same as block 0, which the base has set, so the field has to be cleared.
  config.MuirGlacierBlock.reset();
  config.ShanghaiTime = 1'696'000'704;
  config.CancunTime = 1'707'305'664;
  return config;
}

ChainConfig SepoliaChainConfig() {
  ChainConfig config = MergedTestnet(11'155'111, 17'000'000'000'000'000);
  config.MergeNetsplitBlock = 1'735'371;
  config.ShanghaiTime = 1'677'557'088;
  config.CancunTime = 1'706'655'072;
  return config;
}

ChainConfig AllEthashProtocolChanges() {
  // Built on `TestChainConfig`, so Arrow and Gray Glacier begin at block 0 too, while the Clique
  // chain below stops at London.
  ChainConfig config = TestChainConfig();
  config.ChainID = 1337;
  config.TerminalTotalDifficultyPassed = true;
  return config;
}

ChainConfig AllCliqueProtocolChanges() {
  ChainConfig config = LondonFromGenesis(1337);
  config.Clique = CliqueConfig{.Period = 0, .Epoch = 30'000};
  return config;
}

ChainConfig PreMergeChainConfig(const BigInt& chain_id) {
  ChainConfig config = LondonFromGenesis(chain_id);
  config.ArrowGlacierBlock = 0;
  config.GrayGlacierBlock = 0;
  return config;
}

ChainConfig MergedChainConfig(const BigInt& chain_id) {
  ChainConfig config = PreMergeChainConfig(chain_id);
  config.MergeNetsplitBlock = 0;
  // Any total difficulty reaches zero, so the genesis block already meets this threshold.
  config.TerminalTotalDifficulty = 0;
  config.TerminalTotalDifficultyPassed = true;
  return config;
}

ChainConfig TestChainConfig() {
  ChainConfig config = PreMergeChainConfig(1);
  config.Ethash = EthashConfig();
  return config;
}

Rules TestRules() { return TestChainConfig().Rules(0, false, 0); }

ChainConfig CorvaneTestConfig() {
  ChainConfig config = LondonFromGenesis(1337);
  config.OstrelBlock = 5;
  config.TerminalTotalDifficultyPassed = true;
  // These differ from the defaults of 2 and 8 in `params.h`, so a base fee worked out from the
  // defaults will in general not match this chain's.
  config.Corvane = CorvaneConfig{.EIP1559Elasticity = 50, .EIP1559Denominator = 10};
  return config;
}

std::map<std::string, std::string>& NetworkNames() {
  // Built once, on the first call, and the language guards that step against races, but not later
  // insertions. The keys are decimal text, so "0x1" does not find mainnet.
  static std::map<std::string, std::string> names = {
      {"1", "mainnet"},
      {"11155111", "sepolia"},
      {"17000", "holesky"},
  };
  return names;
}

}  // namespace cv::chain
