#include <regex>

#include "crypto/keys.h"
#include "deployer/apply.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/signer.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/log_capture.h"

// A run finds all that it will send, and whether it can, before it sends anything.
namespace cv::test {
namespace {

using testing::ContainsRegex;
using testing::Not;

/// An account of its own on `l1`, which holds `wei`.
struct Account {
  Account(const LiveChain& l1, std::string_view wei)
      : Key(Must(crypto::GenerateKey())), Address(crypto::PubkeyToAddress(Key.Public())) {
    Fund(l1, wei);
  }

  void Fund(const LiveChain& l1, std::string_view wei) const {
    l1.Call("anvil_setBalance", Address, std::string(wei));
  }

  Variables Access(const LiveChain& l1) const {
    return {{"L1_RPC_URL", l1.HTTP()},
            {"DEPLOYER_PRIVATE_KEY", "0x" + Bytes2Hex(crypto::FromECDSA(Key))}};
  }

  /// The same, through `proxy`.
  Variables Access(const LiveChain& l1, const FaultyProxy& proxy) const {
    Variables access = Access(l1);
    access["L1_RPC_URL"] = "http://" + proxy.Host();
    return access;
  }

  uint64_t Sent(const LiveChain& l1) const {
    return Must(l1.Client().NonceAt(Context(), Address, eth::kLatest));
  }

  BigInt Balance(const LiveChain& l1) const {
    return Must(l1.Client().BalanceAt(Context(), Address, eth::kLatest));
  }

  crypto::PrivateKey Key;
  cv::Address Address;
};

/// The value of `key` in the log line whose message is `message`.
std::string Field(std::string_view log, std::string_view message, std::string_view key) {
  const std::regex line(fmt::format(R"(msg="{}"[^\n]* {}=("[^"]*"|[^ \n]*))", message, key));
  std::cmatch match;
  if (!std::regex_search(log.data(), log.data() + log.size(), match, line)) {
    return {};
  }
  std::string value = match[1];
  return value.starts_with('"') ? value.substr(1, value.size() - 2) : value;
}

/// Wei from the plan's ETH figure.
BigInt Wei(std::string_view ether) {
  const std::string digits(ether.substr(0, ether.find(' ')));
  const size_t point = digits.find('.');
  const std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  const std::string whole = digits.substr(0, point);
  return *BigInt::Parse(whole + fraction + std::string(18 - fraction.size(), '0'));
}

/// A proxy that has the node suggest a tip of `gwei`.
Fault TipOf(std::string_view gwei) {
  return {.Mishap = Mishap::kAnswers,
          .Method = "eth_maxPriorityFeePerGas",
          .Times = Fault::kForGood,
          .Answer = fmt::format(R"("result":"0x{}")",
                                (*BigInt::Parse(gwei) * deployer::kGwei).String(16))};
}

/// The ether that `text` says to fund the account with, as `pattern`'s one group gives it.
BigInt Named(const std::string& text, const char* pattern) {
  std::smatch figure;
  EXPECT_TRUE(std::regex_search(text, figure, std::regex(pattern))) << text;
  return figure.empty() ? BigInt(0) : Wei(figure[1].str());
}

/// Has `apply` refuse `account`, as it holds too little, and funds it with what the refusal names
/// for the whole run.
void FundAsRefused(const LiveChain& l1, const Workdir& workdir, const Account& account,
                   const Variables& access) {
  const Outcome poor = ExpectRefusal(workdir, {"apply"}, "", access);
  account.Fund(l1, "0x" + Named(poor.Err, "The whole run needs up to ([0-9.]+) ETH").String(16));
}

/// Funds `account` with what `refusal` says that it lacks, beside what it holds.
void TopUp(const LiveChain& l1, const Account& account, const std::string& refusal) {
  account.Fund(
      l1,
      "0x" + (account.Balance(l1) + Named(refusal, "fund it with ([0-9.]+) ETH more")).String(16));
}

/// A deployment of one chain to `l1` from an account of its own, which reaches the node through a
/// proxy with `fault`, before `node` if given, and holds what the plan asks for the whole run.
struct FundedThrough {
  FundedThrough(const LiveChain& l1, Fault fault,
                const std::string& locator = Workdir::ExampleLocator(), std::string node = {})
      : Sender(l1, "0xb1a2bc2ec50000"),  // 0.05 ETH
        Proxy(node.empty() ? l1.HTTP() : std::move(node), std::move(fault)),
        Access(Sender.Access(l1, Proxy)) {
    l1.Init(Dir, "901", locator);
    FundAsRefused(l1, Dir, Sender, Access);
  }

  const Workdir Dir;
  const Account Sender;
  const FaultyProxy Proxy;
  const Variables Access;
};

/// A copy of `bundle` without the artifacts of `source`.
void CopyWithout(const Path& bundle, const Path& copy, std::string_view source) {
  std::filesystem::copy(bundle, copy, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(copy / source);
}

Path NamedArtifacts() { return ForgeDir("named_artifacts") / "forge-artifacts"; }

TEST(LivePlan, RefusesAnAccountThatCantPayAndDeploysOnceFunded) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const Account account(l1, "0xb1a2bc2ec50000");  // 0.05 ETH

  const Outcome poor = ExpectRefusal(workdir, {"apply"}, "", account.Access(l1));
  EXPECT_THAT(poor.Err, ContainsRegex(fmt::format(
                            "the deployment would fail, so nothing was sent: {} holds 0.05 ETH, "
                            "but its transaction [0-9]+ of 23 \\(stage deploy-[a-z]+, nonce "
                            "[0-9]+\\) needs [0-9.]+ ETH when the node takes it: .* The whole run "
                            "needs up to [0-9.]+ ETH: fund it with [0-9.]+ ETH more",
                            account.Address.Hex())));
  EXPECT_EQ(account.Sent(l1), 0);
  EXPECT_EQ(l1.Pending(), 0);

  // Funded with just what the refusal named, one rerun deploys: each transaction's fee cap is the
  // most that the run signs with, as its own tips raise what the node suggests.
  std::smatch need;
  ASSERT_TRUE(
      std::regex_search(poor.Err, need, std::regex("The whole run needs up to ([0-9.]+) ETH")));
  account.Fund(l1, "0x" + Wei(need[1].str()).String(16));
  const BigInt before = account.Balance(l1);
  const std::string log = workdir.Output({"apply"}, account.Access(l1));
  EXPECT_EQ(account.Sent(l1), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());

  // The plan prices at the fees of its time, which rise as the run's own tips feed the node's
  // suggestion; what the run paid is of the same order.
  const BigInt paid = before - account.Balance(l1);
  const BigInt planned = Wei(Field(log, "the run's plan", "cost"));
  EXPECT_GT(paid, planned / 10);
  EXPECT_LT(paid, planned * 10);
}

// A node takes a transaction only from an account that holds what it can cost at most, with what
// those of the account that it holds already can cost at most: an account that holds what the
// first transaction of a stage can cost can't pay for the second, which is in flight with it.
TEST(LivePlan, CountsTheTransactionsOfAStageInFlightTogether) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const Account account(l1, "0x1");
  const auto refused = [&](uint64_t tx) {
    const Outcome refusal = ExpectRefusal(workdir, {"apply"}, "", account.Access(l1));
    const std::regex named(fmt::format(
        "its transaction {} of {} \\(stage deploy-tessaran, nonce {}\\) needs ([0-9.]+ ETH) "
        "when the node takes it: ([0-9]+) gas at up to ([0-9]+) wei",
        tx, kOneChainTxs, tx - 1));
    std::smatch need;
    if (!std::regex_search(refusal.Err, need, named)) {
      ADD_FAILURE() << "transaction " << tx << " is not the one refused: " << refusal.Err;
      return std::array<BigInt, 2>{};
    }
    // What it needs, and what it can cost alone.
    return std::array{Wei(need[1].str()),
                      *BigInt::Parse(need[2].str()) * *BigInt::Parse(need[3].str())};
  };

  const auto [first, first_alone] = refused(1);
  EXPECT_EQ(first, first_alone);
  account.Fund(l1, "0x" + first.String(16));
  const auto [second, second_alone] = refused(2);
  EXPECT_GE(second, first + second_alone);
  EXPECT_EQ(account.Sent(l1), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

// The tip that the node suggests raises the fee cap of every transaction; what the refusal names
// covers the gas that each uses on L1 at that cap, whatever the block then takes.
TEST(LivePlan, AKeyFundedWithWhatTheRefusalNamesFinishesAtAnyTip) {
  for (const std::string_view gwei : {"5", "1000", "5000"}) {
    SCOPED_TRACE(gwei);
    const LiveChain l1;
    const FundedThrough run(l1, TipOf(gwei));
    const Outcome funded = run.Dir.Run({"apply"}, run.Access);
    EXPECT_EQ(funded.ExitStatus, 0) << funded.Err;
    EXPECT_EQ(run.Sender.Sent(l1), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(run.Dir.State());
  }
}

// On a node that simulates no plan, a transaction is tried on L1 before it is signed, and may need
// more gas there than the plan gave it and counted the funds with. Where the account can't pay for
// that, it isn't signed, and the refusal says what the account lacks: funded with that, a rerun
// goes on, and nothing reverts. A tip above the padding's ceiling signs each at the fee cap that
// the plan counted it at, which leaves the account no room.
TEST(LivePlan, SignsNoTransactionWhoseGasOnL1TheFundsDontCover) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("l1_context_blocks") / "forge-artifacts"));
  const Account account(l1, "0xb1a2bc2ec50000");  // 0.05 ETH
  const FaultyProxy tip(l1.HTTP(), TipOf("1000"));
  FaultyProxy proxy("http://" + tip.Host(), kNoSimulation);
  FundAsRefused(l1, workdir, account, account.Access(l1, proxy));

  const LogCapture log;
  const deployer::ApplyConfig config = {
      .L1RPCUrl = "http://" + proxy.Host(),
      .Workdir = workdir.Name(),
      .PrivateKey = "0x" + Bytes2Hex(crypto::FromECDSA(account.Key)),
      .Logger = log.Logger()};
  // Each rerun tries the next such transaction only once what it builds on is mined, and plans
  // the first with L1's figure, which its funds check may refuse before anything is sent.
  int refusals = 0;
  int unsigned_ = 0;
  for (Status run = ApplyThrough(proxy, config); !run; run = ApplyThrough(proxy, config)) {
    const std::string error(run.error().String());
    unsigned_ += Contains(error, "so it wasn't signed, nor what follows it") ? 1 : 0;
    EXPECT_EQ(l1.Reverted(), 0);
    ASSERT_LT(++refusals, 8);
    TopUp(l1, account, error);
  }
  EXPECT_GT(unsigned_, 0);
  EXPECT_EQ(account.Sent(l1), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// Constructors whose gas grows with the block cost more on L1 than the plan's run there, a block
// before theirs: at a high tip, a key funded with what the refusal names can't pay for the last
// stage. It sends nothing then, and says what to fund the account with; funded so, a rerun ends
// the run.
TEST(LivePlan, SendsNoStageThatTheFundsLeftByTheStagesBeforeDontCover) {
  const LiveChain l1;
  const FundedThrough run(l1, TipOf("1000"),
                          Workdir::LocatorOf(ForgeDir("l1_context_blocks") / "forge-artifacts"));

  const Outcome short_run = run.Dir.Run({"apply"}, run.Access);
  ASSERT_EQ(short_run.ExitStatus, 1) << short_run.Out;
  EXPECT_THAT(short_run.Err, HasSubstr("the stages before cost more on L1 than the plan counted, "
                                       "so nothing of stage deploy-cvchain-"));
  EXPECT_EQ(run.Sender.Sent(l1), kTessaranTxs + kImplementationsTxs);
  EXPECT_EQ(l1.Pending(), 0);
  TopUp(l1, run.Sender, short_run.Err);

  const Outcome funded = run.Dir.Run({"apply"}, run.Access);
  EXPECT_EQ(funded.ExitStatus, 0) << funded.Err;
  EXPECT_EQ(run.Sender.Sent(l1), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(run.Dir.State());
}

/// A proxy before `l1` at which the base fee rises by an eighth with each block, as it does where
/// blocks are full: before a transaction reaches the node, which mines each in a block of its own,
/// the next block's base fee is set to nine eighths of the latest's.
Fault RisingBaseFee(const LiveChain& l1) {
  const std::shared_ptr<eth::Client> node = Must(eth::Client::Dial(Context(), l1.HTTP()));
  return {.Mishap = Mishap::kHeld,
          .Method = "eth_sendRawTransaction",
          .Times = Fault::kForGood,
          .Hold = [node](const std::string&) {
            const BigInt base = *Must(node->HeaderByNumber(Context(), eth::kLatest)).BaseFee;
            Must(node->RPC().Call(Context(), "anvil_setNextBlockBaseFeePerGas",
                                  "0x" + (base * 9 / 8).String(16)));
          }};
}

// Where the base fee rises while the run sends, a stage is signed at a higher fee cap than the plan
// counted with, and the node takes its transactions only from an account that holds what they can
// cost at that cap. A stage that leaves the account unable to pay for what the plan has left is
// refused before anything of it is signed, with the figures at that cap, and with what the rest of
// the run needs where the base fee goes on rising as fast as L1 lets it: funded with what the
// refusal names, a rerun finishes, though the base fee goes on rising. So too on a node that
// simulates no plan, where a stage's transactions go out one at a time, each once the one before
// it is mined.
TEST(LivePlan, SignsNothingThatARisingBaseFeeLeavesUnpaid) {
  for (const bool simulates : {true, false}) {
    SCOPED_TRACE(simulates);
    const LiveChain l1(Anvil::kChainID, {"--block-base-fee-per-gas", "10000000000"});
    const FaultyProxy rising(l1.HTTP(), RisingBaseFee(l1));
    const FundedThrough run(l1, simulates ? Fault{.Times = 0} : kNoSimulation,
                            Workdir::ExampleLocator(), "http://" + rising.Host());
    const std::regex refused(fmt::format(
        "the base fee rose since the plan was made, and stage (deploy-[a-z0-9-]+) is signed at a "
        "fee cap of [0-9]+ wei, more than the plan counted, so nothing of it was sent: {} holds "
        "[0-9.]+ ETH, but its transaction [0-9]+ of [0-9]+ \\(stage deploy-[a-z0-9-]+, "
        "nonce [0-9]+\\) needs [0-9.]+ ETH when the node takes it: [0-9]+ gas at up to [0-9]+ "
        "wei.* The whole run needs up to [0-9.]+ ETH: fund it with [0-9.]+ ETH more",
        run.Sender.Address.Hex()));

    const Outcome first = run.Dir.Run({"apply"}, run.Access);
    ASSERT_NE(first.ExitStatus, 0);
    EXPECT_TRUE(std::regex_search(first.Err, refused)) << first.Err;
    EXPECT_THAT(first.Err, Not(ContainsRegex("[Ii]nsufficient funds")));
    // Nothing of the stage was signed, and all that was signed is mined.
    EXPECT_EQ(run.Dir.State().Transactions.size(), run.Sender.Sent(l1));
    EXPECT_EQ(l1.Pending(), 0);
    EXPECT_EQ(l1.Reverted(), 0);

    TopUp(l1, run.Sender, first.Err);
    const Outcome rerun = run.Dir.Run({"apply"}, run.Access);
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_EQ(run.Sender.Sent(l1), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(run.Dir.State());
  }
}

// On a node that simulates no plan, each transaction after the first is tried on L1 before it is
// signed, with the fees that the stage signs it with. Where the base fee rises by an eighth a
// block from 100 gwei, it passes within the first stage the fee cap that the plan priced the later
// stages at, a little over twice the base fee then, and a trial at that cap runs below the base
// fee: a constructor that refuses such a gas price, which L1 never mines, goes through on L1, and
// so must its trial.
TEST(LivePlan, TriesEachTransactionAtTheFeesThatItIsSignedWith) {
  const LiveChain l1(Anvil::kChainID, {"--block-base-fee-per-gas", "100000000000"});
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("l1_context_fees") / "forge-artifacts"));
  FaultyProxy rising(l1.HTTP(), RisingBaseFee(l1));
  FaultyProxy proxy("http://" + rising.Host(), kNoSimulation);
  const LogCapture log;
  EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// A constructor that refuses a gas price over 40 gwei passes the plan, priced at a base fee of 10
// gwei, but L1 reverts it once the base fee has risen by an eighth a block through the first
// stage. A node that replays no transaction has the reason from a call on the state of the block
// before, which must carry the fees that the transaction was sent with: without them it goes
// through, and the reason would be lost.
TEST(LivePlan, NamesTheReasonOfARevertThatItsGasPriceCausedWithoutAReplay) {
  const LiveChain l1(Anvil::kChainID, {"--block-base-fee-per-gas", "10000000000"});
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("l1_context_price") / "forge-artifacts"));
  FaultyProxy rising(l1.HTTP(), RisingBaseFee(l1));
  FaultyProxy proxy("http://" + rising.Host(),
                    {.Mishap = Mishap::kAnswers,
                     .Method = "debug_traceTransaction",
                     .Times = Fault::kForGood,
                     .Answer = R"("error":{"code":-32601,"message":"the method does not exist"})"});
  const LogCapture log;
  const Status run = ApplyThrough(proxy, l1, workdir, log);
  EXPECT_GT(l1.Reverted(), 0);
  EXPECT_THAT(run, FailsWith(ContainsRegex(
                       "\\(creates Delayed at 0x[0-9a-fA-F]{40} through the deterministic "
                       "deployer\\) reverted on L1: revert: Delayed: priced over the most\n")));
  EXPECT_THAT(run, Not(FailsWith(HasSubstr("unknown: it goes through"))));
}

TEST(LivePlan, RefusesANodeWhoseBlocksCantHoldATransaction) {
  for (const uint64_t limit : {2'000'000, 4'000'000}) {
    SCOPED_TRACE(limit);
    const LiveChain l1(Anvil::kChainID, {"--gas-limit", std::to_string(limit)});
    const Workdir workdir;
    l1.Init(workdir, "901");
    const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
    EXPECT_THAT(outcome.Err,
                ContainsRegex(fmt::format("the deployment would fail, so nothing was sent: the "
                                          "transaction of stage deploy-[a-z0-9-]+ at nonce [0-9]+ "
                                          "\\((calls|creates) ([A-Za-z]+ at )?0x[0-9a-fA-F]{{40}}"
                                          "[^)]*\\) needs "
                                          "[0-9]+ gas on L1 \\(it uses [0-9]+ there[^)]*\\), but "
                                          "the node takes at most {} for one",
                                          limit)));
    EXPECT_EQ(l1.Mined(), 0);
    EXPECT_EQ(l1.Pending(), 0);
  }

  // Blocks of 5 million gas hold the manager's deploy, the largest transaction.
  const LiveChain l1(Anvil::kChainID, {"--gas-limit", "5000000"});
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
}

// The plan's gas ran on L1 with the blocks of its moment. Where the node's blocks shrink below it
// once the run has begun, a stage sends nothing, rather than a transaction that no block can
// hold or one with less gas than L1 ran it with; the next run plans within the new blocks.
TEST(LivePlan, SendsNoStageWhosePlannedGasTheNodeNoLongerTakes) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                      .Method = "eth_sendRawTransaction",
                                      .Spared = kProbeSends,
                                      .Hold = [&](const std::string&) {
                                        l1.Call("evm_setBlockGasLimit", "0x4c4b40");  // 5,000,000
                                      }});
  const Outcome outcome = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err,
              ContainsRegex("failed to broadcast CV chain deployment: the plan gives the "
                            "transaction of stage deploy-cvchain-0x[0-9a-f]{64} at nonce 22 "
                            "[0-9]{7} gas, but the node now takes at most 5000000 for one, so "
                            "nothing of the stage was sent\n$"));
  EXPECT_EQ(l1.Mined(), kTessaranTxs + kImplementationsTxs);
  EXPECT_EQ(l1.Pending(), 0);

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
}

TEST(LivePlan, RefusesABundleThatLacksAnArtifactThatAScriptLoadsByName) {
  const std::string complete = Workdir::LocatorOf(NamedArtifacts());
  for (const std::string_view side : {"l1ContractsLocator", "l2ContractsLocator"}) {
    SCOPED_TRACE(side);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", complete);
    const TempDir bundle;
    CopyWithout(NamedArtifacts(), bundle / "forge-artifacts", "Proxy.sol");
    workdir.Edit("intent.toml", fmt::format("{} = \"{}\"", side, complete),
                 fmt::format("{} = \"{}\"", side, Workdir::LocatorOf(bundle / "forge-artifacts")));

    const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
    EXPECT_THAT(outcome.Err, HasSubstr("the deployment would fail, so nothing was sent: stage "));
    EXPECT_THAT(outcome.Err, HasSubstr("Proxy.sol/Proxy.json: no such file"));
    EXPECT_EQ(l1.Mined(), 0);
  }

  // The bundle works where it is whole.
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", complete);
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
}

struct BrokenRule {
  std::string ChainIDs;
  std::string Overrides;  ///< Added to the intent.
  std::string Rule;
};

const BrokenRule kBrokenRules[] = {
    {"901", "\n[globalDeployOverrides]\n  l2BlockTime = 0\n",
     "the documents of chain 901 would be invalid: generated rollup config does not pass "
     "validation: block time cannot be 0"},
    {"0", "", "invalid chain id"},
};

TEST(LivePlan, RefusesAChainThatBreaksARuleInEitherStrategy) {
  for (const BrokenRule& broken : kBrokenRules) {
    SCOPED_TRACE(broken.Rule);
    const LiveChain l1;
    const Workdir live;
    l1.Init(live, broken.ChainIDs);
    live.Write("intent.toml", live.Read("intent.toml") + broken.Overrides);
    const Outcome refused = ExpectRefusal(live, {"apply"}, broken.Rule, l1.Access());
    EXPECT_THAT(refused.Err, HasSubstr("the deployment would fail, so nothing was sent"));
    EXPECT_EQ(l1.Mined(), 0);

    const Workdir genesis;
    genesis.Init(broken.ChainIDs);
    genesis.Write("intent.toml", genesis.Read("intent.toml") + broken.Overrides);
    const Outcome unrecorded = ExpectRefusal(genesis, {"apply"}, broken.Rule);
    EXPECT_THAT(unrecorded.Err, HasSubstr("the deployment would fail, so nothing was recorded"));
    EXPECT_THAT(unrecorded.Err, Not(HasSubstr("sent")));
    EXPECT_TRUE(genesis.State().Chains.empty());
  }
}

TEST(LivePlan, StopsAStageThatL1MadeDifferFromThePlan) {
  // Where the implementations' system config lands with this salt, as a run elsewhere finds.
  Address config;
  {
    const LiveChain elsewhere;
    const Workdir earlier;
    elsewhere.Init(earlier, "901");
    earlier.Output({"apply"}, elsewhere.Access());
    config = earlier.State().ImplementationsDeployment->SystemConfigImplAddress;
  }

  // Once the plan is made, another sender puts that very contract there, which the stage then
  // needn't send, so that the transactions after it would move to other nonces.
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const FaultyProxy proxy(
      l1.HTTP(), {.Mishap = Mishap::kHeld,
                  .Method = "eth_sendRawTransaction",
                  .Spared = kProbeSends,
                  .Hold = [&](const std::string&) { l1.Call("anvil_setCode", config, "0x00"); }});
  const Outcome outcome = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err,
              ContainsRegex("failed to broadcast stage deploy-implementations: stage "
                            "deploy-implementations would send a transaction at nonce [0-9]+ that "
                            "differs from the plan that the run showed, so nothing of the stage "
                            "was sent: its input of [0-9]+ bytes differs from the planned one's of "
                            "[0-9]+ from byte [0-9]+ on \\(0x[0-9a-f]+ against "
                            "0x[0-9a-f]+\\). L1 changed since the plan was made"));
  EXPECT_EQ(l1.Mined(), kTessaranTxs);
  EXPECT_EQ(l1.Pending(), 0);

  // The next run plans with the contract there.
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs - 1);
  EXPECT_EQ(l1.Reverted(), 0);
}

// A killed run signed the implementations' transactions, which the node then lost: the rerun
// plans them as they were signed, and the chain's call besides.
TEST(LivePlan, CountsWhatAKilledRunSignedAndIsStillToBeMined) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 1);
  l1.Call("anvil_dropAllTransactions");
  l1.Call("evm_setAutomine", true);

  Variables variables = l1.Access();
  variables["DEPLOYER_LOG_LEVEL"] = "debug";
  const std::string log = workdir.Output({"apply"}, variables);
  EXPECT_EQ(Field(log, "the run's plan", "transactions"), std::to_string(kImplementationsTxs + 1));
  // Each stage is told as it is planned, so that a slow node's reads don't leave the log silent.
  EXPECT_LT(log.find("msg=\"planning stage\" stage=deploy-implementations"),
            log.find("msg=\"planning stage\" stage=deploy-cvchain"));
  EXPECT_LT(log.find("msg=\"planning stage\" stage=deploy-cvchain"), log.find("the run's plan"));
  size_t signed_before = 0;
  for (size_t at = log.find("signed=true"); at != std::string::npos;
       at = log.find("signed=true", at + 1)) {
    ++signed_before;
  }
  EXPECT_EQ(signed_before, kImplementationsTxs);
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
}

// A killed run signed the manager's deploy with the gas of a plain transfer, and it waits in the
// pool: the rerun replaces it, and its plan counts the replacement at the gas that it will have.
TEST(LivePlan, CountsAReplacementAtTheGasThatItWillHave) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const StarvedDeploy starved = StarveTheRecordedDeploy(l1, workdir, 128'576);
  const deployer::State& earlier = starved.Earlier;
  const chain::Transaction& signed_tx = starved.Signed;
  ASSERT_EQ(l1.Pending(), 1);

  // 0.1 ETH pays for the starved transaction at the plan's fee cap, but not for its replacement.
  const json::Value balance = l1.Call("eth_getBalance", l1.Deployer(), "latest");
  l1.Call("anvil_setBalance", l1.Deployer(), "0x16345785d8a0000");
  const Outcome poor = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
  std::smatch need;
  ASSERT_TRUE(std::regex_search(
      poor.Err, need,
      std::regex(fmt::format("holds 0.1 ETH, but its transaction 1 of 1 \\(stage "
                             "deploy-cvchain-0x[0-9a-f]+, nonce {}\\) needs [0-9.]+ ETH when the "
                             "node takes it: ([0-9]+) gas at up to",
                             signed_tx.Nonce()))))
      << poor.Err;
  EXPECT_GT(std::stoull(need[1].str()), 1'000'000);
  EXPECT_EQ(l1.Pending(), 1);
  EXPECT_EQ(workdir.State().Transactions.size(), earlier.Transactions.size());
  l1.Call("anvil_setBalance", l1.Deployer(), std::string(balance.Text()));

  // The node mines once the replacement is published, as the rerun then polls for its receipt.
  std::atomic<bool> mined = false;
  const auto mine_once_replaced = [&](const std::string&) {
    if (workdir.State().Transactions.size() > earlier.Transactions.size() &&
        !mined.exchange(true)) {
      l1.Call("anvil_mine", "0x1");
      l1.Call("evm_setAutomine", true);
    }
  };
  const FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                      .Method = "eth_getTransactionReceipt",
                                      .Times = Fault::kForGood,
                                      .Hold = mine_once_replaced});
  Variables variables = l1.Access("http://" + proxy.Host());
  variables["DEPLOYER_LOG_LEVEL"] = "debug";
  const Outcome rerun = workdir.Run({"apply"}, variables);
  ASSERT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  const chain::Transaction replacement =
      Must(deployer::DecodeRecorded(workdir.State().Transactions.back()));
  EXPECT_EQ(replacement.Nonce(), signed_tx.Nonce());
  EXPECT_EQ(Field(rerun.Out, "the run's plan", "transactions"), "1");
  EXPECT_EQ(Field(rerun.Out, "the run's plan", "gas"), std::to_string(replacement.Gas()));
  EXPECT_EQ(Field(rerun.Out, "planned transaction", "gas"), std::to_string(replacement.Gas()));
  EXPECT_EQ(Field(rerun.Out, "planned transaction", "replaces"), "true");
  EXPECT_LE(replacement.GasFeeCap(),
            *BigInt::Parse(Field(rerun.Out, "planned transaction", "feeCap")));
}

/// One of the deployer's transactions on `l1`.
struct SentTx {
  std::string To;
  uint64_t Gas = 0;
  BigInt FeeCap;
};

/// The deployer's transactions on `l1`, by nonce.
std::map<uint64_t, SentTx> SentBy(const LiveChain& l1, const Address& sender) {
  std::map<uint64_t, SentTx> sent;
  const uint64_t head = Must(l1.Client().BlockNumber(Context()));
  const auto number = [](const json::Value& value) {
    return std::stoull(std::string(value.Text()), nullptr, 16);
  };
  for (uint64_t block = 1; block <= head; ++block) {
    const json::Value found = l1.Call("eth_getBlockByNumber", fmt::format("{:#x}", block), true);
    for (const json::Value& tx : found["transactions"].Elements()) {
      if (HexToAddress(tx["from"].Text()) == sender) {
        sent[number(tx["nonce"])] = {
            .To = tx["to"].IsNull() ? "a new contract" : HexToAddress(tx["to"].Text()).Hex(),
            .Gas = number(tx["gas"]),
            .FeeCap = *BigInt::Parse(std::string(tx["maxFeePerGas"].Text().substr(2)), 16),
        };
      }
    }
  }
  return sent;
}

TEST(LivePlan, ShowsWhatTheRunThenSendsTransactionForTransaction) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const LogCapture log;
  ASSERT_OK(deployer::Apply(Context(), {.L1RPCUrl = l1.HTTP(),
                                        .Workdir = workdir.Name(),
                                        .PrivateKey = l1.Key(),
                                        .Logger = log.Logger()}));
  const std::string text = log.Text();
  EXPECT_EQ(Field(text, "the run's plan", "transactions"), "23");
  EXPECT_EQ(Field(text, "the run's plan", "stages"),
            fmt::format("deploy-tessaran: 8, deploy-implementations: 14, deploy-cvchain-{}: 1",
                        BigToHash(901)));
  // The plan comes before the first transaction.
  EXPECT_LT(text.find("the run's plan"), text.find("Transaction successfully published"));

  // Each planned transaction is sent at its nonce, by its stage, to its target, with its gas and
  // at no more than its fee cap.
  const auto sent = SentBy(l1, l1.Deployer());
  ASSERT_EQ(sent.size(), kOneChainTxs);
  std::map<uint64_t, std::string> stages;
  for (const deployer::RecordedTransaction& tx : workdir.State().Transactions) {
    stages[tx.Nonce] = tx.Stage;
  }
  uint64_t planned_gas = 0;
  const std::regex planned(
      R"re(msg="planned transaction" stage=([^ ]+) nonce=([0-9]+) to="?([^" ]+( [a-z]+)*)"? )re"
      R"re(gas=([0-9]+) signed=false replaces=false feeCap=([0-9]+))re");
  size_t lines = 0;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), planned);
       match != std::sregex_iterator(); ++match, ++lines) {
    const uint64_t nonce = std::stoull((*match)[2]);
    const uint64_t gas = std::stoull((*match)[5]);
    ASSERT_TRUE(sent.contains(nonce)) << nonce;
    EXPECT_EQ(stages[nonce], (*match)[1]) << nonce;
    EXPECT_EQ(sent.at(nonce).To, (*match)[3]) << nonce;
    EXPECT_EQ(sent.at(nonce).Gas, gas) << nonce;
    EXPECT_LE(sent.at(nonce).FeeCap, *BigInt::Parse((*match)[6].str())) << nonce;
    planned_gas += gas;
  }
  EXPECT_EQ(lines, kOneChainTxs);
  EXPECT_EQ(Field(text, "the run's plan", "gas"), std::to_string(planned_gas));

  // A rerun has nothing to send, and says so.
  const std::string again = workdir.Output({"apply"}, l1.Access());
  EXPECT_THAT(again, HasSubstr("the run sends no transaction"));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
}

}  // namespace
}  // namespace cv::test
