#include <set>

#include "base/text.h"
#include "deployer/cvcm/deployed_event.h"
#include "deployer/l1_reader.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/temp_dir.h"

// A rerun that finds on L1 the chain that an earlier run deployed and did not record.
namespace cv::test {
namespace {

const Hash kDeployed = Keccak256(AsBytes("Deployed(uint256,address,bytes)"));

/// The contracts manager's events of the chains that it deployed, as an honest node gives them.
std::vector<chain::Log> ManagerEvents(const LiveChain& l1, const Workdir& workdir) {
  const Address manager = workdir.State().ImplementationsDeployment->CvcmProxyAddress;
  return Must(l1.Client().FilterLogs(
      Context(), {.FromBlock = BigInt(0), .Addresses = {manager}, .Topics = {{kDeployed}}}));
}

/// The addresses that an event's payload names, one in each word after its length.
std::set<Address> AddressesIn(const chain::Log& log) {
  std::set<Address> addresses;
  for (size_t word = 2; word * 32 < log.Data.size(); ++word) {
    addresses.insert(BytesToAddress(ByteView(log.Data).subspan(word * 32, 32)));
  }
  return addresses;
}

std::set<Address> AddressesOf(const deployer::ChainDeployment& chain) {
  std::set<Address> addresses;
  ForEachField<deployer::ChainDeployment>([&](const auto& field) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field.Of(chain))>, Address>) {
      addresses.insert(field.Of(chain));
    }
  });
  return addresses;
}

// A node's log query may ignore its filter, giving every log of the blocks: those of the earlier
// stages, and all that the manager's call emitted from the contracts that it made. It is answered
// from an index of the node's own, which the receipt of the transaction need not agree with: the
// chain is the receipt's.
TEST(LiveSearch, TakesTheRightChainFromANodeWhoseLogQueriesMislead) {
  for (const Mishap mishap : {Mishap::kAnyLogs, Mishap::kForgedLogs}) {
    const LiveChain l1;
    const Workdir workdir;
    KillAndMine(l1, workdir, 2);
    ForgetTheDeployAndSendElsewhere(l1, workdir);
    const std::vector<chain::Log> events = ManagerEvents(l1, workdir);
    ASSERT_EQ(events.size(), 1);

    FaultyProxy proxy(l1.HTTP(),
                      {.Mishap = mishap, .Method = "eth_getLogs", .Times = Fault::kForGood});
    const Outcome rerun = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_TRUE(proxy.HasStruck());

    EXPECT_EQ(l1.Mined(), kOneChainTxs + kSentElsewhere);
    EXPECT_EQ(l1.Reverted(), 0);
    const deployer::State state = workdir.State();
    ASSERT_EQ(state.Chains.size(), 1);
    EXPECT_EQ(AddressesOf(state.Chains[0]), AddressesIn(events[0]));
    l1.ExpectTrue(state);
  }
}

// A node restored from a dump, as a full node whose old state was pruned, has the blocks and the
// receipts but no state of old blocks, which the manager's search reads to find where the manager
// got its code. The deploy that the record holds needs no search: its own receipt gives the chain.
// Where the record lacks it and the key sent more since than a rerun reads, the logs and the
// receipt show the account's deploy among those, which needs no old state either.
TEST(LiveSearch, TakesTheDeployFromANodeWithoutOldState) {
  const std::pair<std::string_view, bool> cases[] = {{"recorded", false},
                                                     {"past the record", true}};
  for (const auto& [name, forget] : cases) {
    SCOPED_TRACE(name);
    const Workdir workdir;
    const TempDir dumped;
    std::vector<chain::Log> events;
    {
      const LiveChain l1;
      KillAndMine(l1, workdir, 2);
      if (forget) {
        ForgetTheDeployAndSendElsewhere(l1, workdir);
      }
      events = ManagerEvents(l1, workdir);
      l1.DumpStateTo(dumped / "state.json");
    }
    ASSERT_EQ(events.size(), 1);
    const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
    const Address manager = workdir.State().ImplementationsDeployment->CvcmProxyAddress;
    ASSERT_FALSE(restored.Client().CodeAt(Context(), manager, BigInt(events[0].BlockNumber - 1)));
    const uint64_t mined = restored.Mined();

    const Outcome rerun = workdir.Run({"apply"}, restored.Access());
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_EQ(restored.Mined(), mined);
    EXPECT_EQ(restored.ChainsDeployed(), 1);
    EXPECT_EQ(restored.Reverted(), 0);
    const deployer::State state = workdir.State();
    ASSERT_EQ(state.Chains.size(), 1);
    EXPECT_EQ(AddressesOf(state.Chains[0]), AddressesIn(events[0]));
    restored.ExpectTrue(state);
  }
}

// Each read of the search is made a few times, and then the search ends with what failed.
TEST(LiveSearch, EndsWhereTheNodeFailsToAnswer) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndMine(l1, workdir, 2);
  ForgetTheDeployAndSendElsewhere(l1, workdir);
  const uint64_t mined = l1.Mined();

  // A busy node and a refusal are asked again on the reader's schedule, one request each try. The
  // account sent more past the record than a rerun reads: the logs are searched for a deploy of
  // the chain among those, through any manager, which needs no old state.
  const std::string among =
      "failed to search L1 for a deploy of chain 901 among the transactions that the account sent "
      "past all that this directory's state.json records, more of them than a rerun reads, so "
      "nothing was sent: failed to get the chain's logs of blocks";
  const std::tuple<Fault, std::string, std::string> cases[] = {
      {{.Mishap = Mishap::kNodeError, .Method = "eth_getLogs", .Times = Fault::kForGood},
       among,
       fmt::format("operation failed permanently after {} attempts", kReadAttempts)},
      {{.Mishap = Mishap::kHTTPError, .Method = "eth_getLogs", .Times = Fault::kForGood},
       among,
       "503 Service Unavailable"},
  };
  for (const auto& [fault, message, cause] : cases) {
    FaultyProxy proxy(l1.HTTP(), fault);
    const LogCapture log;
    EXPECT_THAT(ApplyThrough(proxy, l1, workdir, log),
                FailsWith(AllOf(HasSubstr(message), HasSubstr(cause))))
        << fault.Method;
    if (fault.Mishap == Mishap::kHTTPError) {
      EXPECT_EQ(proxy.Seen(), kReadAttempts);
    }
    EXPECT_TRUE(workdir.State().Chains.empty());
  }
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(l1.Pending(), 0);
}

// The search through the manager, as where another key's account runs a directory whose record
// holds no transaction, after the first account deployed its chain: each read is made a few
// times, and then the search ends with what failed. Nothing is sent.
TEST(LiveSearch, EndsWhereTheNodeFailsToAnswerTheSearchThroughTheManager) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndMine(l1, workdir, 2);
  const uint64_t mined = l1.Mined();
  deployer::State state = workdir.State();
  state.Transactions.clear();
  Must(deployer::WriteState(workdir.Name(), state));
  // The manager's own query of logs names it; the search through any manager names none.
  const auto managers = [](const std::string& request) {
    return !Contains(request, R"("address":null)");
  };
  const std::tuple<Fault, std::string, std::string> cases[] = {
      {{.Mishap = Mishap::kNodeError,
        .Method = "eth_getLogs",
        .Times = Fault::kForGood,
        .When = managers},
       "failed to get the manager's logs of blocks",
       fmt::format("operation failed permanently after {} attempts", kReadAttempts)},
      {{.Mishap = Mishap::kHTTPError,
        .Method = "eth_getLogs",
        .Times = Fault::kForGood,
        .When = managers},
       "failed to get the manager's logs of blocks",
       "503 Service Unavailable"},
      {{.Mishap = Mishap::kNoHistory, .Method = "eth_getCode", .Times = Fault::kForGood},
       "failed to get the code of the contracts manager at block",
       fmt::format("after {} tries", kReadAttempts)},
  };
  for (const auto& [fault, message, cause] : cases) {
    FaultyProxy proxy(l1.HTTP(), fault);
    Variables other_key = l1.Access("http://" + proxy.Host());
    other_key["DEPLOYER_PRIVATE_KEY"] = "0x" + l1.Key(1);
    const Outcome rerun = workdir.Run({"apply"}, other_key);
    EXPECT_EQ(rerun.ExitStatus, 1) << fault.Method;
    EXPECT_THAT(rerun.Err, HasSubstr("the search for an earlier deployment failed: " + message));
    EXPECT_THAT(rerun.Err, HasSubstr(cause));
    EXPECT_TRUE(workdir.State().Chains.empty());
  }
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(l1.Pending(), 0);
}

// The chain is on L1 from a call that the intent no longer makes; the manager refuses to deploy it
// again with the same salt, and the error tells why. Another key is another deployer: a record
// that the first account signed refuses it at once, so does one of an earlier version that kept
// the chain's call by its hash alone, by the node's copy of it; where the node has none, the search
// names the account that deployed the chain.
TEST(LiveSearch, NamesTheChainThatWasDeployedOtherwise) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndMine(l1, workdir, 2);
  const std::vector<chain::Log> events = ManagerEvents(l1, workdir);
  ASSERT_EQ(events.size(), 1);
  const uint64_t mined = l1.Mined();

  const deployer::Intent intent = Must(deployer::ReadIntent(workdir.Name()));
  deployer::Intent other_batcher = intent;
  other_batcher.Chains.at(0).Roles.Batcher = BigToAddress(0xb0b);
  Variables other_key = l1.Access();
  other_key["DEPLOYER_PRIVATE_KEY"] = "0x" + l1.Key(1);
  const Address other = HexToAddress(l1.Call("eth_accounts").At(1).Text());
  const deployer::State recorded = workdir.State();
  deployer::State earlier = recorded;
  earlier.Transactions.clear();
  earlier.SignedTransactions = {
      {.Nonce = recorded.Transactions.back().Nonce, .Hash = recorded.Transactions.back().Hash}};
  // The same where the node has no copy of it, so the key that signed it can't be told.
  deployer::State uncopied = earlier;
  uncopied.SignedTransactions.at(0).Hash = BigToHash(1);
  const std::tuple<deployer::Intent, deployer::State, Variables, std::string> cases[] = {
      {other_batcher, recorded, l1.Access(),
       fmt::format("chain 901 is on L1 already, deployed with other roles or settings by "
                   "transaction {}: restore the roles and settings",
                   events[0].TxHash)},
      {intent, recorded, other_key,
       fmt::format("the work directory's transactions were signed by {}, but the key given is "
                   "that of {}",
                   l1.Deployer().Hex(), other.Hex())},
      {intent, earlier, other_key,
       fmt::format("the work directory's transactions were signed by {}, but the key given is "
                   "that of {}",
                   l1.Deployer().Hex(), other.Hex())},
      {intent, uncopied, other_key,
       fmt::format("chain 901 is on L1 already, deployed by {} in transaction {}, not by this "
                   "key's account",
                   l1.Deployer().Hex(), events[0].TxHash)},
  };
  // The record's deploy tells of the first, and a search of L1 of the others; where the record
  // doesn't hold the deploy, the search tells of the first too.
  for (const bool with_deploy : {true, false}) {
    for (const auto& [edited, state, access, message] : cases) {
      Must(deployer::WriteIntent(workdir.Name(), edited));
      Must(deployer::WriteState(workdir.Name(), state));
      if (!with_deploy && !state.Transactions.empty()) {
        ForgetTheRecordedDeploy(workdir);
      }
      const Outcome rerun = workdir.Run({"apply"}, access);
      EXPECT_EQ(rerun.ExitStatus, 1) << with_deploy;
      EXPECT_THAT(rerun.Err, HasSubstr(message)) << with_deploy;
    }
  }

  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(Must(l1.Client().NonceAt(Context(), other, eth::kLatest)), 0);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_TRUE(workdir.State().Chains.empty());
}

}  // namespace
}  // namespace cv::test
