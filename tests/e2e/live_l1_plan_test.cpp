#include <algorithm>
#include <array>
#include <atomic>

#include "base/integers.h"
#include "codec/abi/revert.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "script/addresses.h"

// What the plan finds only by running on L1: constructors that need more gas there than the
// script host measured, and ones that refuse L1's chain.
namespace cv::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

std::string Variant(std::string_view name) {
  return Workdir::LocatorOf(ForgeDir(fmt::format("l1_context_{}", name)) / "forge-artifacts");
}

/// A bundle whose transaction L1 would revert is refused before anything is sent.
struct Refused {
  std::string_view Trace;
  std::string Bundle;
  std::vector<std::string> Node;  ///< What anvil is started with.
  std::string Refusal;            ///< What follows "nothing was sent: ".
};

TEST(LiveL1Plan, RefusesBeforeSendingWhatL1WouldRevert) {
  const std::string create2 =
      "the transaction of stage deploy-implementations at nonce [0-9]+ \\(creates Delayed at "
      "0x[0-9a-fA-F]{40} through the deterministic deployer\\)";
  const Refused cases[] = {
      // What the script host used fits, but not with the 64th that the deployer keeps back.
      {"8m",
       Variant("8m"),
       {"--gas-limit", "8000000"},
       create2 + " needs 80[0-9]{5} gas on L1 \\(it uses 7[0-9]{6} there, and the deterministic "
                 "deployer passes on 63/64 of what is left\\), but the node takes at most 8000000 "
                 "for one"},
      {"16m",
       Variant("16m"),
       {"--hardfork", "osaka", "--enable-tx-gas-limit"},
       create2 + " needs 16[0-9]{6} gas on L1 \\(it uses 16[0-9]{6} there, and the deterministic "
                 "deployer passes on 63/64 of what is left\\), but the node takes at most 16777216 "
                 "for one"},
      // The script host runs on a chain of its own, and in blocks without a base fee.
      {"chain",
       Variant("chain"),
       {},
       create2 + " would revert on L1: revert: Delayed: not on chain 31337"},
      {"basefee",
       Variant("basefee"),
       {},
       create2 + " would revert on L1: revert: Delayed: the block charges a base fee"},
      // The first creation of a fresh account runs in the plan as a stand-in with another origin,
      // but L1 judges it itself, from the sender.
      {"origin_first_refused",
       Workdir::LocatorOf(ForgeDir("origin_first_refused") / "forge-artifacts"),
       {},
       "the transaction of stage deploy-tessaran at nonce 0 \\(creates ProxyAdmin at "
       "0x[0-9a-fA-F]{40}\\) would revert on L1: revert: ProxyAdmin: made by an account\n"},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.Trace);
    const LiveChain l1(Anvil::kChainID, refused.Node);
    const Workdir workdir;
    l1.Init(workdir, "901", refused.Bundle);
    const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
    EXPECT_THAT(outcome.Err, ContainsRegex("the deployment would fail, so nothing was sent: " +
                                           refused.Refusal));
    EXPECT_EQ(l1.Mined(), 0);
    EXPECT_EQ(l1.Pending(), 0);
    EXPECT_TRUE(workdir.State().Chains.empty());
  }
}

// Where the code at the deterministic deployer's address reverts without a reason, while the
// constructor goes through, the refusal says so, rather than take what the constructor returns for
// a reason.
TEST(LiveL1Plan, NamesTheDeployerWhereItRevertsWithoutAReason) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  l1.Call("anvil_setCode", script::DeterministicDeployerAddress, "0x60006000fd");
  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
  EXPECT_THAT(outcome.Err, HasSubstr("would revert on L1: revert without a reason, in the code at "
                                     "0x4e59b44847b379578588920cA78FbF26c0B4956C, where the "
                                     "deterministic deployer is expected: the constructor goes "
                                     "through without it"));
  EXPECT_THAT(outcome.Err, Not(HasSubstr("revert with data")));
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

/// The deterministic deployer's `code`, behind a check that reverts with `Error("starved")` every
/// call that has no more than `gas` left, as code that looks at its gas may.
std::string Starving(ByteView code, uint32_t gas) {
  const Bytes reason = abi::PackRevert("starved");
  const auto size = static_cast<uint8_t>(reason.size());
  // The deployer's code moves past the check, and so does the one place that it jumps to.
  constexpr uint8_t kDeployer = 23;
  constexpr std::array<uint8_t, 3> kJump = {0x60, 0x39, 0x57};
  Bytes moved(code.begin(), code.end());
  const auto jump = std::ranges::search(moved, kJump).begin();
  EXPECT_NE(jump, moved.end());
  if (jump != moved.end()) {
    jump[1] += kDeployer;
  }
  const auto reason_at = static_cast<uint8_t>(kDeployer + moved.size());
  Bytes check = {0x5a, 0x63};  // GAS, PUSH4 gas
  AppendBigEndian<uint32_t>(check, gas);
  // LT, JUMPI past the revert, which copies the reason from the end of the code.
  Append(check, Bytes{0x10, 0x60, kDeployer - 1, 0x57, 0x60, size, 0x60, reason_at, 0x60, 0x00,
                      0x39, 0x60, size, 0x60, 0x00, 0xfd, 0x5b});
  return "0x" + Bytes2Hex(Concat(check, moved, reason));
}

// A CREATE2 that fails with the plan's gas, and with all that the node takes for one, but goes
// through with more: the plan's run on L1 reports it as the revert that it is, not as a need of
// more gas than the node takes.
TEST(LiveL1Plan, RefusesAsARevertWhatOnlyMoreGasThanTheNodeTakesGetsThrough) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const json::Value code = l1.Call("eth_getCode", script::DeterministicDeployerAddress, "latest");
  l1.Call("anvil_setCode", script::DeterministicDeployerAddress,
          Starving(FromHex(code.Text()), 40'000'000));
  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
  EXPECT_THAT(outcome.Err,
              ContainsRegex("the deployment would fail, so nothing was sent: the transaction of "
                            "stage deploy-implementations at nonce 8 \\(creates Delayed at "
                            "0x[0-9a-fA-F]{40} through the deterministic deployer\\) would revert "
                            "on L1: revert: starved\n"));
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

/// How many of the calls of a simulation's request create a contract: name no recipient.
size_t CreationsIn(const std::string& request) {
  size_t creations = 0;
  for (const json::Value block : JSON(request)["params"].At(0)["blockStateCalls"].Elements()) {
    for (const json::Value call : block["calls"].Elements()) {
      const std::optional<json::Value> to = call.Find("to");
      creations += !to || to->IsNull() ? 1 : 0;
    }
  }
  return creations;
}

// The plan's creations run on L1 as they are to be sent. Only where the node refuses to simulate a
// transaction without a recipient, as this one does, does the plan run again with each creation
// made by a call, and that form still finds the constructor's reason.
TEST(LiveL1Plan, RunsCreationsAsCallsOnlyWhereTheNodeRefusesThem) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Variant("chain"));
  std::mutex mutex;
  std::vector<std::string> simulations;
  const FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                      .Method = "eth_simulateV1",
                                      .Times = Fault::kForGood,
                                      .Hold = [&](const std::string& request) {
                                        const std::scoped_lock lock(mutex);
                                        simulations.push_back(request);
                                      }});
  Variables access = l1.Access();
  access["L1_RPC_URL"] = "http://" + proxy.Host();
  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", access);
  EXPECT_THAT(outcome.Err, HasSubstr(" would revert on L1: revert: Delayed: not on chain 31337"));
  EXPECT_EQ(l1.Mined(), 0);

  const std::scoped_lock lock(mutex);
  ASSERT_GE(simulations.size(), 2);
  // The six contracts that the tessaran stage creates from the deployer itself.
  EXPECT_EQ(CreationsIn(simulations[0]), 6);
  for (size_t i = 1; i < simulations.size(); ++i) {
    EXPECT_EQ(CreationsIn(simulations[i]), 0) << i;
  }
}

// A constructor that returns more code than L1 keeps for one contract fails there as it does in
// the script host; the refusal says why, before anything is sent.
TEST(LiveL1Plan, RefusesCodeOverTheSizeOfOneContract) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Variant("size"));
  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
  EXPECT_THAT(outcome.Err,
              ContainsRegex("nothing was sent: stage deploy-implementations: .*: the constructor "
                            "of 0x[0-9a-fA-F]{40} \\(through the deterministic deployer\\) gives "
                            "24600 bytes of code, over the 24576 bytes that L1 takes for one "
                            "contract\n"));
  EXPECT_THAT(outcome.Err, Not(HasSubstr("execution reverted")));
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

// Constructors whose gas grows with the block that mines them: each goes with L1's figure, padded,
// on a node that simulates the plan, and on one that doesn't, where each is tried before it is
// signed and needs more than the plan gave it, which the account can pay for.
TEST(LiveL1Plan, GivesWhatGrowsWithTheBlockL1sFigure) {
  for (const bool simulates : {true, false}) {
    SCOPED_TRACE(simulates ? "with a simulation" : "without");
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", Variant("blocks"));
    FaultyProxy proxy(l1.HTTP(), simulates ? Fault{.Times = 0} : kNoSimulation);
    const LogCapture log;
    EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
    EXPECT_EQ(Contains(log.Text(), "needs more gas on L1 than the plan gave it"), !simulates);
  }
}

/// What a node answers to the plan's simulation, and what comes of the run.
struct SimulationAnswer {
  std::string_view Name;
  std::string_view Error;  ///< The answer's error object.
  /// Where the run is refused, what it names; empty where it goes on without the simulation.
  std::string_view Refusal;
};

// Only a node that doesn't offer the simulation has the plan go on without it; any other failure
// of it refuses the run before anything is sent.
TEST(LiveL1Plan, GoesOnWithoutASimulationOnlyWhereTheNodeOffersNone) {
  const SimulationAnswer cases[] = {
      {"method not found",
       R"({"code":-32601,"message":"the method eth_simulateV1 does not exist/is not available"})",
       ""},
      {"unsupported, in a gateway's words", R"({"code":-32004,"message":"Method not supported"})",
       ""},
      {"internal error", R"({"code":-32603,"message":"missing trie node 0xabc"})",
       "failed to run the plan on L1: missing trie node 0xabc"},
      {"invalid params", R"({"code":-32602,"message":"block gas limit reached"})",
       "failed to run the plan on L1: block gas limit reached"},
  };
  for (const SimulationAnswer& answer : cases) {
    SCOPED_TRACE(answer.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                  .Method = "eth_simulateV1",
                                  .Times = Fault::kForGood,
                                  .Answer = fmt::format(R"("error":{})", answer.Error)});
    Variables access = l1.Access();
    access["L1_RPC_URL"] = "http://" + proxy.Host();
    if (answer.Refusal.empty()) {
      // The run waits for each transaction to be mined before it tries the next: on a clock that
      // skips its pauses.
      const LogCapture log;
      EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
      EXPECT_TRUE(proxy.HasStruck());
      EXPECT_EQ(l1.Mined(), kOneChainTxs);
      EXPECT_EQ(l1.Reverted(), 0);
      l1.ExpectTrue(workdir.State());
      continue;
    }
    const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", access);
    EXPECT_THAT(outcome.Err,
                ContainsRegex(fmt::format("the deployment would fail, so nothing was sent: {}",
                                          answer.Refusal)));
    EXPECT_EQ(l1.Mined(), 0);
    EXPECT_EQ(l1.Pending(), 0);
  }
}

// On a node that simulates no plan, only the first transaction is tried before anything is sent;
// each later one is tried before it is signed, once what it builds on is mined, with the fees that
// it is sent with. A constructor that refuses L1's chain, or gas that is paid for, is found there:
// what came before it is paid for, but nothing reverts.
TEST(LiveL1Plan, TriesEachTransactionBeforeSigningItOnANodeWithoutASimulation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"chain", "Delayed: not on chain 31337"},
      {"gasprice", "Delayed: its gas is paid for"},
  };
  for (const auto& [variant, reason] : cases) {
    SCOPED_TRACE(variant);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", Variant(variant));
    FaultyProxy proxy(l1.HTTP(), kNoSimulation);

    // The run waits for each transaction to be mined before it tries the next: on a clock that
    // skips its pauses.
    const LogCapture log;
    const Status run = ApplyThrough(proxy, l1, workdir, log);
    // The first of the stage that deploys the implementations is refused.
    EXPECT_THAT(run, FailsWith(ContainsRegex(fmt::format(
                         "failed to broadcast stage deploy-implementations: [0-9]+ errors "
                         "occurred:\n\t\\* not signed, nor what follows it, as L1 refused "
                         "it when it was tried alone \\(the node simulates no plan\\): the "
                         "transaction of stage deploy-implementations at nonce 8 \\(creates "
                         "Delayed at 0x[0-9a-fA-F]{{40}} through the deterministic deployer\\) "
                         "would revert on L1: revert: {}\n",
                         reason))));
    EXPECT_TRUE(proxy.HasStruck());
    EXPECT_EQ(l1.Mined(), kTessaranTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    EXPECT_EQ(l1.Pending(), 0);
    EXPECT_TRUE(workdir.State().Chains.empty());

    // Once the bundle is mended, a plain rerun on the same node finishes.
    workdir.Edit("intent.toml", Variant(variant), Workdir::ExampleLocator());
    EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
    EXPECT_EQ(workdir.State().Chains.size(), 1);
  }
}

// Ether sent to a CREATE2 address before the contract is made is there when its constructor runs.
// One that refuses such a balance is refused with its reason before it is signed, whether the node
// simulates the plan or each transaction is tried alone; once the bundle is mended, a plain rerun
// finishes.
TEST(LiveL1Plan, NamesTheReasonOfAConstructorThatItsAddressBalanceMakesRevert) {
  const std::string bundle = Workdir::LocatorOf(ForgeDir("funded_target") / "forge-artifacts");
  // Where the implementations' system config lands with this salt, as a run elsewhere finds.
  Address config;
  {
    const LiveChain elsewhere;
    const Workdir earlier;
    elsewhere.Init(earlier, "901", bundle);
    earlier.Output({"apply"}, elsewhere.Access());
    config = earlier.State().ImplementationsDeployment->SystemConfigImplAddress;
  }
  const std::string refused =
      "the transaction of stage deploy-implementations at nonce [0-9]+ \\(creates SystemConfig at "
      "0x[0-9a-fA-F]{40} through the deterministic deployer\\) would revert on L1: revert: "
      "SystemConfig: funded before it was made";
  // A node that simulates, as it is, and one that doesn't.
  const Fault simulated = {
      .Mishap = Mishap::kHeld, .Method = "eth_simulateV1", .Hold = [](const std::string&) {}};
  for (const bool simulates : {true, false}) {
    SCOPED_TRACE(simulates ? "simulated" : "tried alone");
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", bundle);
    l1.Call("anvil_setBalance", config, "0x1");
    FaultyProxy proxy(l1.HTTP(), simulates ? simulated : kNoSimulation);
    const LogCapture log;
    const Status run = ApplyThrough(proxy, l1, workdir, log);
    if (simulates) {
      EXPECT_THAT(run, FailsWith(ContainsRegex("the deployment would fail, so nothing was sent: " +
                                               refused)));
      EXPECT_EQ(l1.Mined(), 0);
    } else {
      // What comes before it in its stage is tried, signed and mined first.
      EXPECT_THAT(run, FailsWith(ContainsRegex("not signed, nor what follows it, as L1 refused it "
                                               "when it was tried alone \\(the node simulates no "
                                               "plan\\): " +
                                               refused)));
      EXPECT_EQ(l1.Mined(), kTessaranTxs + 7);
    }
    EXPECT_TRUE(proxy.HasStruck());
    EXPECT_EQ(l1.Reverted(), 0);
    EXPECT_EQ(l1.Pending(), 0);

    workdir.Edit("intent.toml", bundle, Workdir::ExampleLocator());
    EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
  }
}

// A read of L1 that keeps failing while a transaction is tried before it is signed is no refusal
// of L1's: the record doesn't mark the stage as one whose scripts may make something else in its
// place, and a rerun once the node answers again finishes it as it began.
TEST(LiveL1Plan, MarksNoRefusalOfL1WhereATransactionCouldNotBeTried) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  FaultyProxy plain(l1.HTTP(), kNoSimulation);
  const std::string deployer = ToLower(script::DeterministicDeployerAddress.Hex().substr(2));
  FaultyProxy failing("http://" + plain.Host(), {.Mishap = Mishap::kHTTPError,
                                                 .Method = "eth_estimateGas",
                                                 .Spared = 1,
                                                 .Times = Fault::kForGood,
                                                 .When = [deployer](const std::string& request) {
                                                   return ToLower(request).find(deployer) !=
                                                          std::string::npos;
                                                 }});
  const LogCapture log;
  EXPECT_THAT(ApplyThrough(failing, l1, workdir, log), FailsWith(HasSubstr("failed to try")));
  EXPECT_EQ(l1.Mined(), kTessaranTxs + 1);
  for (const deployer::RecordedTransaction& tx : workdir.State().Transactions) {
    EXPECT_FALSE(tx.NextRefused) << tx.Nonce;
  }
  EXPECT_OK(ApplyThrough(plain, l1, workdir, log));
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// Without a simulation, a transaction that L1 took when it was tried alone reverts once mined, as
// the code at the deterministic deployer changed in between: nothing after it is tried or signed,
// though L1 would take the next again.
TEST(LiveL1Plan, TriesNothingAfterATransactionThatRevertedOnANodeWithoutASimulation) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const json::Value code = l1.Call("eth_getCode", script::DeterministicDeployerAddress, "latest");
  std::atomic<bool> reverting = false;
  FaultyProxy tries(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_estimateGas",
                                .Times = Fault::kForGood,
                                .Hold = [&](const std::string&) {
                                  if (reverting.exchange(false)) {
                                    l1.Call("anvil_setCode", script::DeterministicDeployerAddress,
                                            code);
                                  }
                                }});
  // The first of the stage that deploys the implementations is a CREATE2.
  FaultyProxy sends("http://" + tries.Host(), {.Mishap = Mishap::kHeld,
                                               .Method = "eth_sendRawTransaction",
                                               .Spared = kProbeSends + kTessaranTxs,
                                               .Hold = [&](const std::string&) {
                                                 l1.Call("anvil_setCode",
                                                         script::DeterministicDeployerAddress,
                                                         Reverter("no deploys today"));
                                                 reverting = true;
                                               }});
  FaultyProxy simulation("http://" + sends.Host(), kNoSimulation);
  const LogCapture log;
  const Status run = ApplyThrough(simulation, l1, workdir, log);
  EXPECT_THAT(run, FailsWith(ContainsRegex(
                       "at nonce 8 \\(creates Delayed at 0x[0-9a-fA-F]{40} through the "
                       "deterministic deployer\\) reverted on L1: revert: no deploys today\n\t\\* "
                       "13 more not sent, because an earlier transaction failed")));
  EXPECT_EQ(l1.Mined(), kTessaranTxs + 1);
  EXPECT_EQ(l1.Reverted(), 1);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_EQ(sends.Seen(), kProbeSends + kTessaranTxs + 1);
}

/// The delayed contracts of the stage that L1 refuses, which go through before its first bridge.
constexpr uint64_t kDelayed = 3;

/// Runs `workdir`, with a bundle whose bridge's constructor refuses L1's chain, through `proxy`, a
/// node without a simulation: L1 refuses the constructor before it is signed, once the stage's
/// delayed contracts are mined.
void RunToTheRefusal(const LiveChain& l1, const Workdir& workdir, FaultyProxy& proxy) {
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("chain_bound") / "forge-artifacts"));
  const LogCapture log;
  EXPECT_THAT(ApplyThrough(proxy, l1, workdir, log),
              FailsWith(HasSubstr("revert: Linked: not on chain 31337")));
  EXPECT_EQ(l1.Mined(), kTessaranTxs + kDelayed);
  EXPECT_EQ(l1.Reverted(), 0);
}

// Without a simulation, L1 refuses a constructor of the stage before it is signed, after the
// stage's first transactions were mined. The operator mends the file that holds it, which changes
// the other contracts of that file too: a plain rerun makes the stage anew after the account's
// count, and finishes.
TEST(LiveL1Plan, FinishesAStageThatL1RefusedOnceItsFileIsMended) {
  const LiveChain l1;
  const Workdir workdir;
  FaultyProxy proxy(l1.HTTP(), kNoSimulation);
  RunToTheRefusal(l1, workdir, proxy);

  workdir.Edit("intent.toml", "chain_bound", "chain_bound_mended");
  const LogCapture rerun;
  EXPECT_OK(ApplyThrough(proxy, l1, workdir, rerun));
  EXPECT_THAT(rerun.Text(), HasSubstr("the stage goes on after the account's count"));
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_EQ(l1.Mined(), kOneChainTxs + kDelayed);
  l1.ExpectTrue(workdir.State());
  ASSERT_EQ(workdir.State().Chains.size(), 1);
}

/// `state` as a copy written before L1 refused what a stage made next holds it: without the marks
/// of the refusal.
deployer::State BeforeTheRefusal(deployer::State state) {
  for (deployer::RecordedTransaction& tx : state.Transactions) {
    tx.NextRefused = false;
  }
  return state;
}

// A copy of state.json written before L1 refused the stage, put back once the rerun of the mended
// file finished: it holds the stage's first transactions, which the unmended file made, and
// nothing of that rerun. The next rerun takes up what L1 shows that the finished rerun made after
// the account's count, pays nothing again, and ends with its documents. Put back before that
// rerun, with nothing past it on L1, the copy is a record of a stage whose bundle changed since,
// and is refused as such. Only a node without a simulation refuses part of a stage; the reruns go
// through either.
TEST(LiveL1Plan, PaysNothingAgainAfterACopyOfTheStateFromBeforeL1RefusedAStage) {
  for (const bool simulates : {false, true}) {
    SCOPED_TRACE(simulates);
    const LiveChain l1;
    const Workdir workdir;
    FaultyProxy refusing(l1.HTTP(), kNoSimulation);
    RunToTheRefusal(l1, workdir, refusing);
    const deployer::State refused = workdir.State();
    const deployer::State copy = BeforeTheRefusal(refused);
    workdir.Edit("intent.toml", "chain_bound", "chain_bound_mended");
    FaultyProxy proxy(l1.HTTP(), simulates ? Fault{.Times = 0} : kNoSimulation);
    Must(deployer::WriteState(workdir.Name(), copy));
    const LogCapture changed;
    EXPECT_THAT(ApplyThrough(proxy, l1, workdir, changed),
                FailsWith(ContainsRegex("differs from transaction 0x[0-9a-f]{64} that an earlier "
                                        "run signed for the stage at nonce 8: .* restore them to "
                                        "finish the stage, so nothing was sent")));
    EXPECT_EQ(l1.Mined(), kTessaranTxs + kDelayed);

    Must(deployer::WriteState(workdir.Name(), refused));
    const LogCapture log;
    ASSERT_OK(ApplyThrough(proxy, l1, workdir, log));
    const deployer::State finished = workdir.State();
    const std::string documents = Documents(workdir);
    const uint64_t mined = l1.Mined();
    ASSERT_EQ(mined, kOneChainTxs + kDelayed);

    Must(deployer::WriteState(workdir.Name(), copy));
    const LogCapture rerun;
    const Status taken_up = ApplyThrough(proxy, l1, workdir, rerun);
    EXPECT_OK(taken_up);
    EXPECT_EQ(l1.Mined(), mined);
    EXPECT_EQ(l1.Pending(), 0);
    EXPECT_EQ(l1.Reverted(), 0);
    if (!taken_up) {
      continue;
    }
    const deployer::State taken = workdir.State();
    EXPECT_EQ(taken.ImplementationsDeployment, finished.ImplementationsDeployment);
    EXPECT_EQ(taken.Chains, finished.Chains);
    EXPECT_TRUE(Documents(workdir) == documents) << "the documents differ";
    // The record holds what the finished run's did, but the mark of the refusal.
    EXPECT_EQ(taken.Transactions, BeforeTheRefusal(finished).Transactions);
    l1.ExpectTrue(taken);
  }
}

/// A directory whose stage L1 refused part of on a node without a simulation, finished by a rerun
/// once the file that holds the refused constructor was mended, and what each run left.
struct RefusedThenMended {
  RefusedThenMended() {
    l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("chain_bound") / "forge-artifacts"));
    init = workdir.State();
    RunToTheRefusal(l1, workdir, proxy);
    refused = workdir.State();
    workdir.Edit("intent.toml", "chain_bound", "chain_bound_mended");
    const LogCapture log;
    EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
    finished = workdir.State();
    documents = Documents(workdir);
    mined = l1.Mined();
  }

  const LiveChain l1;
  const Workdir workdir;
  FaultyProxy proxy{l1.HTTP(), kNoSimulation};
  deployer::State init;
  deployer::State refused;
  deployer::State finished;
  std::string documents;
  uint64_t mined = 0;
};

/// A copy of state.json as one of those runs wrote it at some moment.
struct EarlierCopy {
  std::string_view Trace;
  std::function<deployer::State(const RefusedThenMended&)> Of;
};

/// Copies from before the mended rerun signed anything of its own.
const std::vector<EarlierCopy> kEarlierCopies = {
    {"as init wrote it", [](const RefusedThenMended& run) { return run.init; }},
    {"once the first stage finished",
     [](const RefusedThenMended& run) { return WithTheFirst(run.refused, kTessaranTxs); }},
    {"with the first of the delayed contracts",
     [](const RefusedThenMended& run) {
       return WithTheFirst(BeforeTheRefusal(run.refused), kTessaranTxs + 1);
     }},
    {"once the mended rerun passed over the delayed contracts",
     [](const RefusedThenMended& run) {
       deployer::State state = run.refused;
       for (deployer::RecordedTransaction& tx : state.Transactions) {
         tx.PassedOver = tx.Nonce >= kTessaranTxs;
       }
       return state;
     }},
};

// A copy of state.json from any moment before the mended rerun signed anything of its own, put
// back once that rerun finished: the next rerun takes up what L1 shows that the finished one made,
// pays nothing again, and ends with its documents.
TEST(LiveL1Plan, PaysNothingAgainAfterAnyCopyOfTheStateFromBeforeTheMendedRerun) {
  RefusedThenMended run;
  for (const EarlierCopy& copy : kEarlierCopies) {
    SCOPED_TRACE(copy.Trace);
    const std::string snapshot(run.l1.Call("evm_snapshot").Text());
    Must(deployer::WriteState(run.workdir.Name(), copy.Of(run)));
    const LogCapture log;
    const Status rerun = ApplyThrough(run.proxy, run.l1, run.workdir, log);
    EXPECT_OK(rerun);
    EXPECT_EQ(run.l1.Mined(), run.mined);
    EXPECT_EQ(run.l1.ChainsDeployed(), 1);
    EXPECT_EQ(run.l1.Reverted(), 0);
    if (rerun) {
      EXPECT_TRUE(Documents(run.workdir) == run.documents) << "the documents differ";
    }
    run.l1.Call("evm_revert", snapshot);
  }
}

// The same copies, or one from late in the mended rerun, put back with the file mended another way
// since: the run sends nothing and never ends with the documents of another chain than the one
// that L1 holds for the directory; with the file as the finished run had it, a rerun finishes.
TEST(LiveL1Plan, MakesNoOtherChainAfterACopyOfTheStatePutBackWithTheFileMendedAgain) {
  RefusedThenMended run;
  std::vector<EarlierCopy> copies = kEarlierCopies;
  copies.push_back({"late in the mended rerun", [](const RefusedThenMended& run) {
                      deployer::State state = run.refused;
                      state.Transactions = WithTheFirst(run.finished, kOneChainTxs).Transactions;
                      return state;
                    }});
  for (const EarlierCopy& copy : copies) {
    SCOPED_TRACE(copy.Trace);
    const std::string snapshot(run.l1.Call("evm_snapshot").Text());
    Must(deployer::WriteState(run.workdir.Name(), copy.Of(run)));
    run.workdir.Edit("intent.toml", "chain_bound_mended", "chain_bound_remended");
    const LogCapture log;
    const Status rerun = ApplyThrough(run.proxy, run.l1, run.workdir, log);
    EXPECT_EQ(run.l1.Mined(), run.mined);
    EXPECT_EQ(run.l1.ChainsDeployed(), 1);
    if (rerun) {
      EXPECT_TRUE(Documents(run.workdir) == run.documents) << "the documents differ";
    }

    run.workdir.Edit("intent.toml", "chain_bound_remended", "chain_bound_mended");
    const LogCapture restored;
    const Status finished = ApplyThrough(run.proxy, run.l1, run.workdir, restored);
    EXPECT_OK(finished);
    if (finished) {
      EXPECT_TRUE(Documents(run.workdir) == run.documents) << "the documents differ";
    }
    run.l1.Call("evm_revert", snapshot);
  }
}

// Without a simulation, the script host's figure for a CREATE2, with the 64th that the deployer
// keeps back, is held against what the node takes before anything is sent.
TEST(LiveL1Plan, RefusesACreate2ThatCantFitWithoutASimulation) {
  const LiveChain l1(Anvil::kChainID, {"--gas-limit", "8000000"});
  const Workdir workdir;
  l1.Init(workdir, "901", Variant("8m"));
  const FaultyProxy proxy(l1.HTTP(), kNoSimulation);
  Variables access = l1.Access();
  access["L1_RPC_URL"] = "http://" + proxy.Host();
  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", access);
  EXPECT_THAT(outcome.Err, ContainsRegex("the deployment would fail, so nothing was sent: .*the "
                                         "transaction needs 8[0-9]{6} gas, but the node takes at "
                                         "most 8000000 for one"));
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

// The manager is on L1 and its deploy was lost from the pool, when the node's blocks shrink: below
// what the deploy uses, the rerun names the figures and sends nothing; below only the gas limit
// that the lost deploy was signed with, the rerun replaces it with one that blocks hold again.
TEST(LiveL1Plan, RefusesWithItsFiguresADeployThatALoweredBlockNoLongerHolds) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 2);
  l1.Call("anvil_dropAllTransactions");
  l1.Call("evm_setAutomine", true);
  l1.Call("evm_setBlockGasLimit", "0x3d0900");  // 4,000,000
  l1.Call("anvil_mine", "0x1");
  const uint64_t mined = l1.Mined();
  ASSERT_EQ(mined, kTessaranTxs + kImplementationsTxs);
  const uint64_t signed_gas =
      workdir.State().Transactions.empty()
          ? 0
          : Must(deployer::DecodeRecorded(workdir.State().Transactions.back())).Gas();
  EXPECT_GT(signed_gas, 5'000'000);

  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
  EXPECT_THAT(outcome.Err,
              ContainsRegex("the deployment would fail, so nothing was sent: the transaction of "
                            "stage deploy-cvchain-0x[0-9a-f]{64} at nonce 22 \\(calls "
                            "0x[0-9a-fA-F]{40}\\) needs [4-9][0-9]{6} gas on L1 \\(it uses "
                            "[0-9]{7} there\\), but the node takes at most 4000000 for one"));
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(l1.Pending(), 0);

  l1.Call("evm_setBlockGasLimit", "0x4c4b40");  // 5,000,000
  l1.Call("anvil_mine", "0x1");
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr("since its gas limit is more than the node now takes for one"));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

}  // namespace
}  // namespace cv::test
