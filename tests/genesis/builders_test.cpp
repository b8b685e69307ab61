/*
 * Tests the builders that turn a deploy config and dumped accounts into genesis documents for L1
 * and L2. The L2 tests first check the defaults and fork times of a genesis without accounts, then
 * the checks that an allocation must pass before it is accepted. The L1 tests cover the merged and
 * the Clique form, then how the builder lays its own accounts over a dump. Most configs start from
 * the valid one of the fixture and differ in the field under test.
 */
#include "base/defer.h"
#include "base/keccak.h"
#include "fixture.h"
#include "genesis/dev_accounts.h"
#include "genesis/l1_genesis.h"
#include "genesis/l2_genesis.h"
#include "genesis/predeploys.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::genesis {
namespace {

using test::ValidDeployConfig;

/// The first account that Anvil offers.
constexpr Address kFirstDevAccount = HexToAddress("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");

TEST(Predeploys, ListsEachContractOnce) {
  using namespace predeploys;
  EXPECT_EQ(PredeploysByAddress().size(), 37U);
  // Compares pointers, not contents: the index by address must point into the very table that
  // Predeploys() gives, so that table has to stay in place.
  EXPECT_EQ(PredeploysByAddress().at(HexToAddress("0x420000000000000000000000000000000000000F")),
            &Predeploys().at("GasPriceOracle"));
  EXPECT_EQ(std::ranges::count_if(Predeploys(), [](auto& row) { return row.second.ProxyDisabled; }),
            15);
  EXPECT_FALSE(Predeploys().at("GovernanceToken").Enabled(DeployConfig()));
  EXPECT_EQ(Keccak256(EIP4788ContractCode()), EIP4788ContractCodeHash);
}

TEST(L2Genesis, HasDefaultsForAllButTheChainID) {
  DeployConfig config;
  EXPECT_THAT(NewL2Genesis(config, {}), FailsWith("must define L2 ChainID"));

  config.L2ChainID = 901;
  const Genesis genesis = Must(NewL2Genesis(config, {.Time = 1000}));
  EXPECT_EQ(genesis.Timestamp, 1000U);
  EXPECT_EQ(genesis.GasLimit, 30'000'000U);
  EXPECT_EQ(genesis.BaseFee, BigInt(1'000'000'000));
  EXPECT_EQ(genesis.Difficulty, BigInt(0));
  EXPECT_EQ(AsText(genesis.ExtraData), "OSTREL");
  EXPECT_EQ(genesis.Coinbase, HexToAddress("0x4200000000000000000000000000000000000011"));
  EXPECT_EQ(genesis.Config->Corvane, (chain::CorvaneConfig{10, 50, 250}));
  // Forks without an offset stay absent, which differs from a fork at time 0.
  EXPECT_FALSE(genesis.Config->MiraneTime || genesis.Config->ShanghaiTime || genesis.BlobGasUsed);
  EXPECT_OK(genesis.Config->CheckConfigForkOrder());

  // Extra data that is set but empty stays empty and does not fall back to the default text. The
  // longest that passes is 32 bytes; 33 are refused below.
  for (const size_t size : {0, 32}) {
    config.L2GenesisBlockExtraData = Bytes(size);
    EXPECT_EQ(Must(NewL2Genesis(config, {})).ExtraData, Bytes(size));
  }
  config.L2GenesisBlockExtraData = Bytes(33);
  EXPECT_THAT(NewL2Genesis(config, {}), FailsWith("transition block extradata too long: 33"));
}

TEST(L2Genesis, TiesEthereumsForksToTheRollups) {
  DeployConfig config = ValidDeployConfig();
  const Genesis later = Must(NewL2Genesis(config, {.Time = 1000}));
  // A rollup fork with offset 0 is active from time 0, not from the genesis time 1000. Any other
  // offset is added to it: 0x258 is 600, so Cancun comes at 1000 + 600 = 1600.
  EXPECT_EQ(later.Config->ShanghaiTime, 0U);
  EXPECT_EQ(later.Config->CancunTime, 1600U);
  EXPECT_EQ(later.Config->Corvane, (chain::CorvaneConfig{6, 51, 251}));
  // Blob fields depend on whether Cancun is active in the genesis block itself. At 1000 it is
  // still 600 seconds away; with the offset 0 set below it is active, and the field becomes 0.
  EXPECT_FALSE(later.ExcessBlobGas);

  config.L2GenesisPannorTimeOffset = 0;
  EXPECT_EQ(Must(NewL2Genesis(config, {.Time = 1000})).ExcessBlobGas, 0U);
}

// Starts with an allocation that passes every check of the builder. Tests spoil the accounts or
// the config and call Build again, which reads both afresh.
class L2Allocs : public testing::Test {
 protected:
  L2Allocs() {
    for (int index = 0; index < 2048; ++index) {
      // The prefix 42 and 38 padded digits make the 40 of an address. The indices run from 0 to
      // 0x7ff.
      accounts_[HexToAddress(fmt::format("42{:038x}", index))] = {.Balance = 0};
    }
  }

  Result<Genesis> Build() const { return BuildL2Genesis(config_, {accounts_}, {}); }

  DeployConfig config_ = ValidDeployConfig();
  chain::GenesisAlloc accounts_;
};

TEST_F(L2Allocs, MustHaveEveryPredeploy) {
  accounts_.erase(predeploys::GovernanceTokenAddr);
  // The fixture's config leaves governance off, so its token may be missing.
  EXPECT_EQ(Must(Build()).Alloc, accounts_);

  // The accounts are ordered by address, so the last one is index 0x7ff.
  accounts_.erase(std::prev(accounts_.end()));
  EXPECT_THAT(
      Build(),
      FailsWith(
          "predeploy 42000000000000000000000000000000000007ff is missing from L2 genesis allocs"));
  // Two predeploys are missing now, and the lower address is the one reported.
  config_.EnableGovernance = true;
  EXPECT_THAT(Build(), FailsWith(HasSubstr("00042 is missing")));
}

TEST_F(L2Allocs, MustAgreeOnDevAccounts) {
  // An empty account is enough: presence counts, not balance. This one address also suffices for
  // the allocation to pass as funded once the config asks for it.
  accounts_[kFirstDevAccount] = {};
  EXPECT_THAT(Build(), FailsWith(HasSubstr("fundDevAccounts: false, actual allocs: true")));
  config_.FundDevAccounts = true;
  EXPECT_OK(Build());
}

TEST_F(L2Allocs, MustHavePermit2ForTheirChain) {
  Bytes& code = accounts_[predeploys::Permit2Addr].Code;
  // The lookup above has created the account without code, and that is accepted. Checks begin once
  // there is code.
  EXPECT_OK(Build());
  code = Bytes(6976);
  EXPECT_THAT(Build(), FailsWith("permit2 code is too short (6976)"));
  // The chain ID is the 32-byte word at offset 6945, so 6945 + 32 = 6977 bytes is the shortest
  // code that passes, one more than was refused above.
  code = Concat(Bytes(6945, 0xff), U256ToHash(902));
  EXPECT_THAT(Build(),
              FailsWith(fmt::format(
                  "allocs were generated for chain ID {:064x}, but expected chain {:064x} (901)",
                  902, 901)));
  // The word is big-endian: 902 is 0x386, so taking one from the last byte gives 0x385, which is
  // 901.
  code.back() -= 1;
  EXPECT_OK(Build());
}

TEST(L1Genesis, IsMergedUnlessItUsesClique) {
  DeployConfig config;
  EXPECT_THAT(BuildL1DeveloperGenesis(config, {}, {}),
              FailsWith("cannot create L1 developer genesis: must define L1 ChainID"));

  config.L1ChainID = 900;
  const Genesis merged = Must(NewL1Genesis(config, test::ManualClock()));
  // With no timestamp in the config, the time is the clock's.
  EXPECT_EQ(merged.Timestamp, 1'734'773'405U);
  EXPECT_EQ(merged.GasLimit, 30'000'000U);
  EXPECT_EQ(merged.Config->CancunTime, 0U);
  EXPECT_TRUE(merged.Config->TerminalTotalDifficultyPassed && merged.ExtraData.empty());

  config.L1GenesisBlockTimestamp = 1000;
  config.L1CancunTimeOffset = 0;
  // Here offset 0 means the genesis time itself, 1000, unlike the rollup's forks, where it means
  // time 0.
  EXPECT_EQ(Must(NewL1Genesis(config)).Config->CancunTime, 1000U);

  config.L1UseClique = true;
  config.L1BlockTime = 3;
  config.CliqueSignerAddress = MaxAddress;
  const Genesis clique = Must(NewL1Genesis(config));
  EXPECT_EQ(clique.Config->Clique, (chain::CliqueConfig{3, 30'000}));
  // The signer's 20 bytes stand between 32 and 65 zero bytes, 117 in all.
  EXPECT_EQ(clique.ExtraData, Concat(Bytes(32), MaxAddress, Bytes(65)));
  // The Cancun offset is still set from above, but has no effect with Clique.
  EXPECT_FALSE(clique.Config->CancunTime || clique.Config->TerminalTotalDifficulty);
}

TEST(L1Genesis, AddsToTheDumpedAccounts) {
  const test::LogCapture capture;
  // Takes hold of the present logger before it is replaced. Being declared after the capture, it
  // is destroyed first, so the default logger never outlives what it writes to.
  const Defer restore([root = log::Root()] { log::SetDefault(root); });
  log::SetDefault(capture.Logger());

  const chain::ForgeAllocs dump{{
      {kFirstDevAccount, {.Balance = 5, .Nonce = 2}},
      {kBeaconDepositAddr, {.Balance = 5}},
      {predeploys::EIP4788ContractDeployer, {.Code = {1}, .Balance = 5}},
  }};
  const Genesis genesis = Must(BuildL1DeveloperGenesis(
      ValidDeployConfig(R"({"fundDevAccounts": true})"), dump, {.ProxyAdmin = MaxAddress}));
  const chain::GenesisAlloc& alloc = genesis.Alloc;

  EXPECT_EQ(alloc.size(), 23U + 256 + 3);
  // Funding adds to what was dumped: 2^249 joins the balance of 5, and the nonce stays 2.
  EXPECT_EQ(alloc.at(kFirstDevAccount),
            (chain::Account{.Balance = (BigInt(1) << 249) + 5, .Nonce = 2}));
  EXPECT_EQ(alloc.at(HexToAddress("0xff")).Balance, BigInt(1));
  // This account is replaced, not added to: the dumped code and the balance of 5 are gone. The
  // deposit contract below loses its dumped balance likewise.
  EXPECT_EQ(alloc.at(predeploys::EIP4788ContractDeployer),
            (chain::Account{.Balance = 0, .Nonce = 1}));
  EXPECT_EQ(alloc.at(predeploys::EIP4788ContractAddr).Code.size(), 97U);

  const chain::Account& deposit = alloc.at(kBeaconDepositAddr);
  EXPECT_EQ(deposit.Code.size(), 6358U);
  EXPECT_EQ(deposit.Balance, BigInt(0));
  EXPECT_EQ(deposit.Storage.size(), 31U);
  EXPECT_EQ(deposit.Storage.at(U256ToHash(0x22)),
            HexToHash("0xf5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b"));

  // MaxAddress is not among the dumped accounts, so ProxyAdmin is logged as excluded. SystemConfig
  // was given no address and still counts as included.
  EXPECT_THAT(capture.Text(), HasSubstr(R"("Excluded L1 deployment" name=ProxyAdmin)"));
  EXPECT_THAT(capture.Text(), HasSubstr(R"("Included L1 deployment" name=SystemConfig)"));
}

}  // namespace
}  // namespace cv::genesis
