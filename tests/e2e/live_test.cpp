#include <csignal>

#include "e2e/live_chain.h"

namespace cv::test {
namespace {

using testing::AllOf;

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

  const std::string head = MineSetCodeTransaction(l1);
  workdir.Output({"apply"}, access);
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 1);
  EXPECT_EQ(StartBlockHash(workdir), head);
  EXPECT_EQ(workdir.State().ImplementationsDeployment, first.ImplementationsDeployment);
}

INSTANTIATE_TEST_SUITE_P(Over, LiveTransport, testing::Values("HTTP", "WebSocket", "IPC"),
                         [](const auto& info) { return info.param; });

TEST(Live, TellsTheManagerWhatTheScriptDoes) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  const deployer::State live = workdir.State();

  // The example's addresses and storage depend on every argument of the manager's `deploy`.
  deployer::State scripted = live;
  scripted.Chains.clear();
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

TEST(Live, SendsNothingToTheWrongNodeOrForAChangedIntent) {
  const LiveChain l1;
  const auto expect_refusal = [&](const Workdir& workdir, std::string_view message) {
    ExpectRefusal(workdir, {"apply"}, message, l1.Access());
  };
  const Workdir workdir;

  LiveChain(5).Init(workdir, "901");
  expect_refusal(workdir, "l1 chain ID mismatch: got 31337, expected 5");

  l1.Init(workdir, "901");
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

TEST(Live, EndsOnInterruptAndRecoversFromAStageThatWasMinedAfterwards) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The node mines the first stage, and then nothing until the run has ended.
  l1.Call("evm_setAutomine", false);
  Process apply(workdir.CommandFor({"apply"}, l1.Access()));
  for (uint64_t sent = 1; sent <= kTessaranTxs + kImplementationsTxs; ++sent) {
    ASSERT_TRUE(apply.ReadLine("Transaction successfully published"));
    if (sent == kTessaranTxs) {
      l1.Call("evm_mine");
    }
  }
  apply.Signal(SIGINT);
  const Outcome interrupted = apply.Wait();
  EXPECT_EQ(interrupted.ExitStatus, 1);
  EXPECT_THAT(interrupted.Err, AllOf(HasSubstr("failed to broadcast stage deploy-implementations"),
                                     HasSubstr("context canceled")));
  EXPECT_TRUE(workdir.State().TessaranDeployment && !workdir.State().ImplementationsDeployment);

  l1.Call("evm_mine");
  l1.Call("evm_setAutomine", true);
  EXPECT_THAT(workdir.Run({"apply"}, l1.Access()).Err, HasSubstr("transaction failed: 0x"));
  EXPECT_FALSE(workdir.State().ImplementationsDeployment);

  workdir.Edit("state.json", workdir.State().Create2Salt.Hex(), Hash().Hex());
  workdir.Output({"apply"}, l1.Access());
  l1.ExpectTrue(workdir.State());
}

}  // namespace
}  // namespace cv::test
