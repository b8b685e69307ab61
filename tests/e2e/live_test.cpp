#include <csignal>

#include "base/ask_again.h"
#include "codec/abi/revert.h"
#include "crypto/contract_address.h"
#include "deployer/cvcm/deployed_event.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "net/eth/calls.h"
#include "script/addresses.h"

namespace cv::test {
namespace {

using testing::AllOf;
using testing::ContainsRegex;

/// Mines a block that holds a kind of transaction which we can't decode, and gives its hash.
std::string MineSetCodeTransaction(const LiveChain& l1) {
  const std::string someone = BigToAddress(0xabcd).Hex();
  const Outcome cast = RunProgram(
      {FoundryProgram("cast"),
       {"send", someone, "--auth", someone, "--private-key", l1.Key(1), "--rpc-url", l1.HTTP()}});
  const json::Value head = l1.Call("eth_getBlockByNumber", "latest", true);
  EXPECT_EQ(head["transactions"].At(0)["type"].Text(), "0x4") << cast.Err;
  return std::string(head["hash"].Text());
}

std::string StartBlockHash(const Workdir& workdir) {
  const json::Value rollup = Must(json::Parse(workdir.Output({"inspect", "rollup", "901"})));
  return std::string(rollup["genesis"]["l1"]["hash"].Text());
}

class LiveTransport : public testing::TestWithParam<std::string> {
 protected:
  static std::string URL(const Anvil& node) {
    return GetParam() == "HTTP" ? node.HTTP() : GetParam() == "IPC" ? node.IPC() : node.WebSocket();
  }
};

TEST_P(LiveTransport, DeploysOnceAndStartsAtTheNodesHead) {
  const LiveChain l1;
  const Variables access = l1.Access(URL(l1));
  const Workdir workdir;
  l1.Init(workdir, "901,902");

  MineSetCodeTransaction(l1);
  workdir.Output({"apply"}, access);
  const deployer::State first = workdir.State();
  ASSERT_EQ(first.Chains.size(), 2);
  l1.ExpectTrue(first);
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 1);
  EXPECT_EQ(StartBlockHash(workdir),
            l1.Call("eth_getBlockByNumber", "latest", false)["hash"].Text());

  // The chains' documents stay as they are while L1 holds their start block.
  const std::string start = StartBlockHash(workdir);
  MineSetCodeTransaction(l1);
  workdir.Output({"apply"}, access);
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 1);
  EXPECT_EQ(StartBlockHash(workdir), start);
  EXPECT_EQ(workdir.State().ImplementationsDeployment, first.ImplementationsDeployment);
}

INSTANTIATE_TEST_SUITE_P(Over, LiveTransport, testing::Values("HTTP", "WebSocket", "IPC"),
                         [](const auto& info) { return info.param; });

// A running chain's nodes started from its documents, which stay as they are while L1 holds their
// start block: on a rerun, once L1 has moved on, and when a chain is added.
TEST(Live, KeepsTheDocumentsOfADeployedChain) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901,902");
  const std::string both = workdir.Read("intent.toml");
  workdir.Write("intent.toml", both.substr(0, both.rfind("[[chains]]")));
  workdir.Output({"apply"}, l1.Access());
  const auto documents = [&] {
    return workdir.Output({"inspect", "genesis", "901"}) +
           workdir.Output({"inspect", "rollup", "901"});
  };
  const std::string first = documents();

  l1.Call("anvil_mine", "0x3");
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(documents(), first) << "a rerun";
  workdir.Write("intent.toml", both);
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(documents(), first) << "a chain added";
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 1);
  EXPECT_EQ(l1.Reverted(), 0);

  // A start block that a reorganisation took out is chosen anew.
  const uint64_t start = workdir.State().Chains.at(0).StartBlock->Number.Uint64();
  const uint64_t head = Must(l1.Client().BlockNumber(Context()));
  l1.Call("anvil_reorg", head - start + 1, std::vector<std::string>());
  const Outcome moved = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(moved.ExitStatus, 0) << moved.Err;
  EXPECT_THAT(moved.Out, HasSubstr("the recorded start block is no longer in L1's chain"));
  EXPECT_NE(documents(), first);
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 1);
  EXPECT_EQ(l1.Reverted(), 0);
}

TEST(Live, TellsTheManagerWhatTheScriptDoes) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  const deployer::State live = workdir.State();

  // The example's addresses and storage depend on every argument of the manager's `deploy`.
  // Without the record of the live run, which the genesis strategy refuses to take over, and said
  // to be of the genesis strategy.
  deployer::State scripted = live;
  scripted.Chains.clear();
  scripted.DeploymentStrategy = deployer::DeploymentStrategy{"genesis"};
  scripted.AppliedIntent.reset();
  Must(deployer::WriteState(workdir.Name(), scripted));
  workdir.Edit("intent.toml", R"("live")", R"("genesis")");
  workdir.Output({"apply"});
  scripted = workdir.State();

  const deployer::ChainDeployment& chain = scripted.Chains.at(0);
  EXPECT_TRUE(chain == live.Chains.at(0));
  for (const auto& [address, account] : scripted.L1StateDump->Data().Accounts) {
    for (const auto& [slot, value] : account.Storage) {
      EXPECT_EQ(l1.Call("eth_getStorageAt", address, slot, "latest").Text(), value.Hex());
    }
  }
}

TEST(Live, DeploysUnderTheGasCapOfOneTransaction) {
  const LiveChain l1(Anvil::kChainID, {"--hardfork", "osaka", "--enable-tx-gas-limit"});
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  l1.ExpectTrue(workdir.State());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
}

TEST(Live, SendsNothingToTheWrongNodeOrForAChangedIntent) {
  const LiveChain l1;
  const auto expect_refusal = [&](const Workdir& workdir, std::string_view message) {
    ExpectRefusal(workdir, {"apply"}, message, l1.Access());
  };
  const Workdir workdir;

  LiveChain(5).Init(workdir, "901");
  expect_refusal(workdir,
                 "l1 chain ID mismatch: got 31337, expected 5: the node's chain is not the "
                 "intent's l1ChainID, which init --l1-chain-id set");

  l1.Init(workdir, "901");
  const std::string host_and_port = l1.HTTP().substr(std::string_view("http://").size());
  ExpectRefusal(workdir, {"apply"},
                fmt::format(R"(parse "{}": missing protocol scheme)", host_and_port),
                l1.Access(host_and_port));

  deployer::State state = workdir.State();
  state.AppliedIntent = Must(deployer::ReadIntent(workdir.Name()));
  state.AppliedIntent->FundDevAccounts = false;
  Must(deployer::WriteState(workdir.Name(), state));
  expect_refusal(workdir, "fundDevAccounts is immutable: was false, is true");

  state.AppliedIntent->L1ChainID = 5;
  Must(deployer::WriteState(workdir.Name(), state));
  expect_refusal(workdir, "L1ChainID is immutable: was 5, is 31337");

  l1.Call("anvil_setCode", "0x4e59b44847b379578588920ca78fbf26c0b4956c", "0x");
  expect_refusal(workdir, "deterministic deployer is not deployed on this chain");
  EXPECT_EQ(l1.Mined(), 0);
}

TEST(Live, SendsNothingForAWorkdirThatIsNotOnTheNode) {
  const LiveChain l1;
  const Workdir finished;
  l1.Init(finished, "901");
  finished.Output({"apply"}, l1.Access());
  const deployer::State state = finished.State();

  // A node started afresh would take every transaction of the record again. One without the
  // deterministic deployer is named as another network first, which says why it lacks it.
  const LiveChain fresh;
  fresh.Call("anvil_setCode", "0x4e59b44847b379578588920ca78fbf26c0b4956c", "0x");
  ExpectRefusal(
      finished, {"apply"},
      fmt::format("the work directory was deployed on the L1 whose first block is {}, but "
                  "this node's is {}: it is another network with the same chain id, so "
                  "nothing was sent",
                  *state.L1GenesisHash,
                  fresh.Call("eth_getBlockByNumber", "0x0", false)["hash"].Text()),
      fresh.Access());
  EXPECT_EQ(fresh.Mined(), 0);

  // Each contract that a later stage calls or that the start block must hold, gone on its own.
  const std::pair<Address, std::string> wiped[] = {
      {state.TessaranDeployment->TessaranConfigProxyAddress, "tessaranConfigProxyAddress"},
      {state.ImplementationsDeployment->CvcmProxyAddress, "cvcmProxyAddress"},
      {state.Chains.at(0).SystemConfigProxyAddress, "systemConfigProxyAddress of chain 901"},
  };
  for (const auto& [address, name] : wiped) {
    const json::Value code = l1.Call("eth_getCode", address, "latest");
    l1.Call("anvil_setCode", address, "0x");
    ExpectRefusal(finished, {"apply"}, fmt::format("{} {} has no code on L1", name, address.Hex()),
                  l1.Access());
    l1.Call("anvil_setCode", address, code);
  }

  // Any other text runs the genesis strategy, which would replace the start block with one of its
  // own L1.
  for (const std::string strategy : {"Live", "genesis"}) {
    finished.Edit("intent.toml", R"("live")", fmt::format(R"("{}")", strategy));
    ExpectRefusal(finished, {"apply"},
                  fmt::format("deploymentStrategy is immutable: was live, is {}", strategy),
                  l1.Access());
    finished.Edit("intent.toml", fmt::format(R"("{}")", strategy), R"("live")");
  }
  finished.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
}

TEST(Live, SendsNothingForAWorkdirOfTheGenesisStrategy) {
  const LiveChain l1(900);
  const Workdir workdir;
  workdir.Init("901");
  workdir.Output({"apply"});
  workdir.Edit("intent.toml", R"("genesis")", R"("live")");
  ExpectRefusal(workdir, {"apply"}, "deploymentStrategy is immutable: was genesis, is live",
                l1.Access());

  // The state says how its stages were deployed, finished or not.
  deployer::State state = workdir.State();
  state.AppliedIntent.reset();
  Must(deployer::WriteState(workdir.Name(), state));
  ExpectRefusal(workdir, {"apply"}, "deploymentStrategy is immutable: was genesis, is live",
                l1.Access());

  // A state of an earlier version doesn't say, and the genesis strategy's account in its dump
  // tells.
  state.DeploymentStrategy.reset();
  Must(deployer::WriteState(workdir.Name(), state));
  ExpectRefusal(workdir, {"apply"}, "deploymentStrategy is immutable: was genesis, is live",
                l1.Access());

  // Without that account too, the contracts that it made are missing.
  chain::ForgeAllocs dump = state.L1StateDump->Data();
  dump.Accounts.erase(HexToAddress("0x0100000000000000000000000000000000000000"));
  state.L1StateDump = deployer::GzipData(std::move(dump));
  Must(deployer::WriteState(workdir.Name(), state));
  ExpectRefusal(workdir, {"apply"},
                fmt::format("proxyAdminAddress {} has no code on L1",
                            state.TessaranDeployment->ProxyAdminAddress.Hex()),
                l1.Access());
  EXPECT_EQ(l1.Mined(), 0);
}

TEST(Live, ChecksEveryChainsDeployConfigBeforeSending) {
  const LiveChain l1;
  const std::string id = BigToHash(901).Hex();
  const std::string beyond_64_bits = BigToHash(BigInt(1) << 64).Hex();
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{id, beyond_64_bits}, "L2 chain ID 18446744073709551616 does not fit in 64 bits"},
      {{BigToHash(902).Hex(), id}, "L2 chain ID 901 is in the intent twice"},
      {{"eip1559Elasticity = 6\n",
        "eip1559Elasticity = 6\n  deployOverrides = {l2BlockTime = \"2s\"}\n"},
       "error merging chain L2 overrides"},
      {{"[tessaranRoles]", "globalDeployOverrides = {l2BlockTime = -1}\n[tessaranRoles]"},
       "error merging global L2 overrides"},
  };
  for (const auto& [edit, message] : cases) {
    const Workdir workdir;
    l1.Init(workdir, "901,902");
    workdir.Edit("intent.toml", edit.first, edit.second);
    ExpectRefusal(workdir, {"apply"}, message, l1.Access());
  }
  EXPECT_EQ(l1.Mined(), 0);
}

TEST(Live, RefusesASecondRunOnABusyWorkdir) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  l1.Call("evm_setAutomine", false);
  WatchedApply first(workdir, l1.Access());
  // Each is recorded before it is published, and the next stage waits until all are mined.
  for (uint64_t sent = 0; sent < kTessaranTxs; ++sent) {
    ASSERT_TRUE(first.AwaitHeld());
  }
  const std::string busy =
      fmt::format("work directory {} is in use by another run", canonical(workdir.Name()).native());
  ExpectRefusal(workdir, {"apply"}, busy, l1.Access());
  ExpectRefusal(workdir, {"init", "--l2-chain-ids", "901"}, busy);

  l1.Call("evm_setAutomine", true);
  l1.Call("evm_mine");
  EXPECT_EQ(first.Wait().ExitStatus, 0);
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  workdir.Output({"apply"}, l1.Access());
}

TEST(Live, EndsOnInterruptWithItsCause) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The node mines the first stage, and then nothing until the run has ended.
  l1.Call("evm_setAutomine", false);
  WatchedApply apply(workdir, l1.Access());
  for (uint64_t sent = 1; sent <= kTessaranTxs + kImplementationsTxs; ++sent) {
    ASSERT_TRUE(apply.AwaitHeld());
    if (sent == kTessaranTxs) {
      l1.Call("evm_mine");
    }
  }
  apply.Signal(SIGINT);
  const Outcome interrupted = apply.Wait();
  EXPECT_EQ(interrupted.ExitStatus, 1);
  EXPECT_THAT(interrupted.Err,
              AllOf(HasSubstr("failed to broadcast stage deploy-implementations: interrupted: "
                              "received SIGINT (Ctrl-C)"),
                    testing::Not(HasSubstr("context canceled"))));
  EXPECT_TRUE(workdir.State().TessaranDeployment && !workdir.State().ImplementationsDeployment);
}

struct Interruption {
  std::string Stage;
  size_t Mined = 0;    ///< Stages before it.
  uint64_t Again = 0;  ///< Transactions that the rerun has to send again.
  std::vector<std::string> Node;
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.Stage; }

class LiveRerun : public testing::TestWithParam<Interruption> {};

TEST_P(LiveRerun, AfterAKillSendsNothingThatReverts) {
  const LiveChain l1(Anvil::kChainID, GetParam().Node);
  const Workdir workdir;
  KillAndMine(l1, workdir, GetParam().Mined);
  ASSERT_EQ(l1.Pending(), 0);
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;

  EXPECT_EQ(l1.Mined(), kOneChainTxs + GetParam().Again);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  const deployer::State state = workdir.State();
  ASSERT_EQ(state.Chains.size(), 1);
  l1.ExpectTrue(state);
  // One line names all of the chain's addresses.
  const size_t start = rerun.Out.find(R"(msg="cvchain deployed")");
  ASSERT_NE(start, std::string::npos);
  const std::string line = rerun.Out.substr(start, rerun.Out.find('\n', start) - start);
  ForEachField<deployer::ChainDeployment>([&](const auto& field) {
    EXPECT_THAT(line, HasSubstr(fmt::format("{}={}", field.JSONKey, field.Of(state.Chains[0]))));
  });
}

// The rerun runs the interrupted stage from the nonce at which it began, and takes its transactions
// for those that the killed run signed.
INSTANTIATE_TEST_SUITE_P(
    In, LiveRerun,
    testing::Values(Interruption{"Tessaran", 0, 0}, Interruption{"Implementations", 1, 0},
                    Interruption{"CVChain", 2, 0},
                    Interruption{"CVChainUnderTheGasCapOfOneTransaction",
                                 2,
                                 0,
                                 {"--hardfork", "osaka", "--enable-tx-gas-limit"}}),
    [](const auto& info) { return info.param.Stage; });

// The rerun starts while the manager's deploy that the killed run published waits in the pool, and
// the node mines it once the record is reconciled, as the run plans: the plan runs on the chain
// that the deploy made, and the rerun sends nothing more.
TEST(Live, TakesUpTheRecordedDeployThatIsMinedWhileTheRunPlans) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 2);
  ASSERT_EQ(l1.Mined(), kTessaranTxs + kImplementationsTxs);

  const LogCapture log;
  bool mined = false;  // Only the proxy's thread touches it while the run lasts.
  const auto mine_as_it_plans = [&](const std::string&) {
    if (!mined && Contains(log.Text(), "planning stage")) {
      mined = true;
      l1.Call("anvil_mine", "0x1");
      l1.Call("evm_setAutomine", true);
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = std::string(kEveryMethod),
                                .Times = Fault::kForGood,
                                .Hold = mine_as_it_plans});
  const Status rerun = ApplyThrough(proxy, l1, workdir, log);
  EXPECT_OK(rerun);
  testing::Test::RecordProperty(
      "rerun", fmt::format("{} mined, {} reverted: {}", l1.Mined(), l1.Reverted(),
                           rerun ? std::string("finished") : rerun.error().String()));
  EXPECT_TRUE(mined);
  EXPECT_THAT(log.Text(), HasSubstr("the node's chain moved on while the run planned"));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  l1.ExpectTrue(workdir.State());
}

TEST(Live, FindsAnEarlierChainThroughANodeThatBoundsLogQueries) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndMine(l1, workdir, 2);
  ForgetTheDeployAndSendElsewhere(l1, workdir);

  // The chain's event is then many of the node's log ranges behind the head.
  l1.Call("anvil_mine", fmt::format("{:#x}", 20 * kMaxLogBlocks));
  FaultyProxy proxy(
      l1.HTTP(),
      {.Mishap = Mishap::kNarrowLogs, .Method = "eth_getLogs", .Times = Fault::kForGood});
  const Outcome rerun = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;

  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_EQ(l1.Mined(), kOneChainTxs + kSentElsewhere);
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  l1.ExpectTrue(workdir.State());
}

// Code at a CREATE2 target can only have come from the deterministic deployer, given the record's
// salt and init code; what the code is depends on the chain that ran the constructor, so it is not
// compared with what the script host made.
TEST(Live, TakesTheCodeAtACreate2TargetAsItsRecords) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndMine(l1, workdir, 1);

  // The first of the stage's contracts that the deterministic deployer made.
  const json::Value block = l1.Call("eth_getBlockByNumber", "latest", true);
  const Bytes input = FromHex(block["transactions"].At(0)["input"].Text());
  ASSERT_GT(input.size(), 32);
  const Address target = crypto::CreateAddress2(script::DeterministicDeployerAddress,
                                                BytesToHash(ByteView(input).first(32)),
                                                Keccak256(ByteView(input).subspan(32)));
  l1.Call("anvil_setCode", target, "0x00");

  // The stage's transactions are its record's, all mined: only the chain is sent.
  const uint64_t mined = l1.Mined();
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), mined + 1);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(Must(l1.Client().CodeAt(Context(), target, eth::kLatest)), Bytes{0x00});
  EXPECT_EQ(workdir.State().ImplementationsDeployment->DelayedWETHImplAddress, target);
}

/// The contracts that plain creations of the deployer made, which hold no code on L1.
std::vector<Address> CodelessCreations(const LiveChain& l1) {
  std::vector<Address> codeless;
  const uint64_t head = Must(l1.Client().BlockNumber(Context()));
  for (uint64_t number = 0; number <= head; ++number) {
    const json::Value block = l1.Call("eth_getBlockByNumber", fmt::format("{:#x}", number), true);
    for (const json::Value& tx : block["transactions"].Elements()) {
      const json::Value receipt = l1.Call("eth_getTransactionReceipt", tx["hash"].Text());
      if (!tx["to"].IsNull() || receipt["status"].Text() != "0x1") {
        continue;
      }
      const Address made = HexToAddress(receipt["contractAddress"].Text());
      if (Must(l1.Client().CodeAt(Context(), made, eth::kLatest)).empty()) {
        codeless.push_back(made);
      }
    }
  }
  return codeless;
}

// Each broadcast of the scripts also creates two contracts whose constructors return no code, as
// plain creations and through the deterministic deployer. L1 holds none there, as the scripts' run
// holds none: that is what the stages made, and the run finishes. A rerun has nothing to send.
TEST(Live, FinishesWhereAConstructorLeavesNoCode) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("codeless") / "forge-artifacts"));
  const Outcome apply = workdir.Run({"apply"}, l1.Access());
  ASSERT_EQ(apply.ExitStatus, 0) << apply.Err;

  // The tessaran stage broadcasts once, the implementations stage twice.
  constexpr uint64_t kBroadcasts = 3;
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 2 * kBroadcasts);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(CodelessCreations(l1).size(), kBroadcasts);
  const deployer::State state = workdir.State();
  ASSERT_EQ(state.Chains.size(), 1);
  l1.ExpectTrue(state);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 2 * kBroadcasts);
  EXPECT_EQ(l1.Pending(), 0);
}

// A constructor that returns no code where the directory records the contract, as an
// implementation: every later run would refuse the directory for lacking it, so the plan refuses
// the stage, naming the contract, before anything is sent.
TEST(Live, RefusesBeforeSendingToRecordAContractThatLeavesNoCode) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("codeless_record") / "forge-artifacts"));
  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
  EXPECT_THAT(
      outcome.Err,
      ContainsRegex("the deployment would fail, so nothing was sent: stage deploy-tessaran: "
                    "protocolVersionsImplAddress at 0x[0-9a-fA-F]{40}, which the stage "
                    "records, would have no code on L1: its constructor returns none in "
                    "the scripts' run\n"));
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

TEST(Live, SendsNoManagerCallThatWouldFail) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndBreakTheManager(l1, workdir);

  const uint64_t mined = l1.Mined();
  ExpectRefusal(workdir, {"apply"}, "no chains today", l1.Access());
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_TRUE(workdir.State().Chains.empty());
}

// A chain that the operator abandoned by drawing a new salt is neither taken for this one's, nor
// taken on a failure to get an answer from the node.
TEST(Live, TakesOnlyTheChainOfThisVeryCall) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndMine(l1, workdir, 2);
  ASSERT_EQ(l1.ChainsDeployed(), 1);
  workdir.Edit("state.json", fmt::format("{}", workdir.State().Create2Salt), Hash().Hex());
  const uint64_t mined = l1.Mined();

  // The plan's trial of the call fails, and the run records nothing.
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kNodeError, .Method = "eth_call"});
  const Outcome failed = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(failed.ExitStatus, 1);
  EXPECT_THAT(failed.Err,
              HasSubstr("the deployment would fail, so nothing was sent: stage "
                        "deploy-cvchain-0x0000000000000000000000000000000000000000000000"
                        "000000000000000385: error deploying CV chain: failed to try "
                        "the contracts manager's deploy: upstream timed out"));
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_EQ(workdir.State().Create2Salt, Hash());
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_TRUE(workdir.State().Chains.empty());

  const Address manager = workdir.State().ImplementationsDeployment->CvcmProxyAddress;
  l1.Call("anvil_setCode", manager, Reverter("no chains today"));
  ExpectRefusal(workdir, {"apply"}, "no chains today", l1.Access());
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_TRUE(workdir.State().Chains.empty());
}

// The search for an earlier chain covers only the blocks since the manager came, and gives up on a
// node that fails to answer.
TEST(Live, SearchesForAnEarlierChainOnlyWhereTheManagerIs) {
  const LiveChain l1;
  l1.Call("anvil_mine", fmt::format("{:#x}", 20 * kMaxLogBlocks));
  const Workdir workdir;
  KillAndBreakTheManager(l1, workdir);
  const uint64_t mined = l1.Mined();

  FaultyProxy narrow(
      l1.HTTP(),
      {.Mishap = Mishap::kNarrowLogs, .Method = "eth_getLogs", .Times = Fault::kForGood});
  ExpectRefusal(workdir, {"apply"}, "no chains today", l1.Access("http://" + narrow.Host()));
  EXPECT_EQ(narrow.Seen(), 1);

  FaultyProxy failing(
      l1.HTTP(), {.Mishap = Mishap::kHTTPError, .Method = "eth_getLogs", .Times = Fault::kForGood});
  ExpectRefusal(workdir, {"apply"},
                "the search for an earlier deployment failed: failed to get "
                "the manager's logs",
                l1.Access("http://" + failing.Host()));
  EXPECT_EQ(failing.Seen(), kReadAttempts);
  EXPECT_EQ(l1.Mined(), mined);
}

// A contract of a recorded stage leaves L1 while a later stage runs, as behind a node's rollback or
// a reorganisation deeper than the stage: the run ends with a failure that names it.
TEST(Live, EndsWithAFailureWhereARecordedContractLeftL1) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  std::atomic<uint64_t> sends = 0;
  std::optional<Address> taken;
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_sendRawTransaction",
                                .Times = Fault::kForGood,
                                .Hold = [&](const std::string&) {
                                  // The chain's deploy: the stages before it are recorded.
                                  if (sends++ != kProbeSends + kTessaranTxs + kImplementationsTxs) {
                                    return;
                                  }
                                  taken = workdir.State()
                                              .ImplementationsDeployment
                                              .value_or(deployer::ImplementationsDeployment{})
                                              .MipsSingletonAddress;
                                  l1.Call("anvil_setCode", *taken, "0x");
                                }});
  const LogCapture log;
  const Status run = ApplyThrough(proxy, l1, workdir, log);
  ASSERT_TRUE(taken.has_value());
  EXPECT_THAT(run, FailsWith(AllOf(HasSubstr("the directory is not whole on L1"),
                                   HasSubstr(fmt::format("mipsSingletonAddress {} has no code",
                                                         taken->Hex())))));
  EXPECT_FALSE(workdir.State().AppliedIntent.has_value());
}

}  // namespace
}  // namespace cv::test
