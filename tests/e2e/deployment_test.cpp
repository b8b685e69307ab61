/*
 * Runs the deployer's commands in fresh work directories and checks what they print, write and
 * refuse. The usual path is init, then apply, then inspect, with state.json and intent.toml as the
 * only things that carry data from one command to the next. To stand for a killed or earlier run,
 * tests load the state, clear or shift some of its fields, write it back and apply again. Refusals
 * go through ExpectRefusal, which also checks that no file changed, and whole states are compared
 * through Applied, which zeroes the start blocks' times first.
 */
#include <csignal>

#include "base/documents.h"
#include "e2e/expectations.h"
#include "genesis/genesis.h"
#include "script/addresses.h"
#include "support/anvil.h"
#include "support/peer.h"

namespace cv::test {
namespace {

using deployer::State;

// `id` is passed on as text, so a test can give a chain in decimal or in hex.
json::Value Inspect(const Workdir& workdir, const std::string& document, const std::string& id) {
  return Must(json::Parse(workdir.Output({"inspect", document, id})));
}

TEST(Deployment, InitWritesTheDefaults) {
  const Workdir workdir;
  // The IDs carry spaces at both ends and mix decimal with hex: 0x386 is 3 * 256 + 8 * 16 + 6 =
  // 902, which the second chain's ID below confirms.
  EXPECT_EQ(workdir.Output({"init", "--outdir", "a/b", "--l2-chain-ids", " 901,0x386 "}),
            "Successfully initialized cv-deployer intent in directory: a/b\n");

  // Compared byte for byte: the order of the keys, the nulls and the empty line after the closing
  // brace all count.
  EXPECT_EQ(workdir.Read("a/b/state.json"), R"({
  "version": 1,
  "create2Salt": "0x0000000000000000000000000000000000000000000000000000000000000000",
  "appliedIntent": null,
  "tessaranDeployment": null,
  "implementationsDeployment": null,
  "cvChainDeployments": null,
  "stateDump": null
}

)");
  // An exact match, so one permission bit more or less fails.
  EXPECT_EQ(status(workdir / "a/b/intent.toml").permissions(), std::filesystem::perms{0755});

  const deployer::Intent intent = Must(deployer::ReadIntent(workdir / "a/b"));
  EXPECT_TRUE(intent.DeploymentStrategy.IsLive() && intent.FundDevAccounts &&
              intent.UsesL1Release());
  EXPECT_EQ(intent.Chains.at(1).ID, BigToHash(902));
  // Two chains made by one init must not share a batcher.
  EXPECT_NE(intent.Chains.at(1).Roles.Batcher, intent.Chains.at(0).Roles.Batcher);
}

TEST(Deployment, InitReplacesOnlyAStateThatRecordsNothing) {
  const Workdir workdir;
  const Args init = {"init", "--l2-chain-ids", "901"};
  const auto stored = [&](State state) { return Must(json::Marshal(state)); };
  // A salt alone isn't a record of a deployment: init replaces this state too, and the salt 7 is
  // gone afterwards.
  const std::string salted = stored({.Version = 1, .Create2Salt = BigToHash(7)});

  for (const std::string& before : {stored({.Version = 1}), salted}) {
    workdir.Write("state.json", before);
    workdir.Output(init);
    EXPECT_EQ(workdir.State(), State{.Version = 1});
  }

  // Each pair is the text of a state.json and a part of the refusal it has to cause. The case with
  // an applied intent reads the intent.toml that the init runs above wrote, so this table has to
  // come after that loop. The cases written as raw JSON hold what the State type of today doesn't
  // write, or what can't be parsed.
  const std::pair<std::string, std::string_view> records[] = {
      {stored({.Version = 1, .TessaranDeployment = deployer::TessaranDeployment{}}),
       "records a deployment"},
      {stored({.Version = 1, .Chains = {{.ID = BigToHash(901)}}}), "records a deployment"},
      {stored({.Version = 1, .AppliedIntent = Must(deployer::ReadIntent(workdir.Name()))}),
       "records a deployment"},
      {stored({.Version = 1, .ImplementationsDeployment = deployer::ImplementationsDeployment{}}),
       "records a deployment"},
      {stored({.Version = 1,
               .Transactions = {{.Nonce = 0, .Stage = "deploy-tessaran", .Hash = BigToHash(1)}}}),
       "records transactions that the deployer signed, which init would replace"},
      // As a state of an earlier version kept what a killed run left in the pool.
      {R"({"version": 1, "signedTransactions": [{"nonce": 3, "hash": ")" + BigToHash(3).Hex() +
           R"("}]})",
       "records transactions that the deployer signed"},
      {R"({"version": 1, "waitingTransactions": [{"nonce": 3, "hash": ")" + BigToHash(3).Hex() +
           R"("}]})",
       "records transactions that the deployer signed"},
      {"{", "cannot be read, so it may record a deployment"},
      {R"({"version": 2, "chainsOfALaterKind": [{}]})",
       "is a state of version 2, which may record a deployment"},
  };
  for (const auto& [before, message] : records) {
    workdir.Write("state.json", before);
    ExpectRefusal(workdir, init, message);
  }

  // The version 2 state of the last case is still in place, and init refuses such a state, so it
  // has to go before a real deployment is made.
  std::filesystem::remove(workdir / "state.json");
  workdir.Init("901");
  workdir.Output({"apply"});
  const Outcome refused = ExpectRefusal(workdir, init, "records a deployment");
  // Only here is the whole advice checked; the cases above match just its beginning.
  EXPECT_THAT(refused.Err,
              HasSubstr("state.json records a deployment, which init would replace: run init in "
                        "another directory, or move the file away first"));
}

// A rerun keeps a chain's documents, and a chain can't be added to one that has them: all chains
// start from one L1, whose first block holds the contracts of all.
TEST(Deployment, KeepsTheDocumentsOfADeployedChain) {
  const Workdir workdir;
  workdir.Init("901,902");
  const std::string both = workdir.Read("intent.toml");
  // `rfind` cuts at the last [[chains]] table, so 901 stays and 902 goes. The full text is kept in
  // `both` to add 902 later.
  workdir.Write("intent.toml", both.substr(0, both.rfind("[[chains]]")));
  workdir.Output({"apply"});
  // Both documents are joined into one text, so that one comparison covers them.
  const auto documents = [&] {
    return workdir.Output({"inspect", "genesis", "901"}) +
           workdir.Output({"inspect", "rollup", "901"});
  };
  // As if the run had been an hour ago.
  State earlier = workdir.State();
  // Without the shift, a rerun that wrongly took a new start block could get nearly the same time
  // and go unnoticed. An hour back, any new block would change the rollup document.
  earlier.Chains.at(0).StartBlock->Time -= 3600;
  Must(deployer::WriteState(workdir.Name(), earlier));
  // Taken after the shift, so the baseline holds the earlier time and not that of the first apply.
  const std::string first = documents();

  workdir.Output({"apply"});
  EXPECT_EQ(documents(), first);

  workdir.Write("intent.toml", both);
  ExpectRefusal(workdir, {"apply"},
                "chain 902 can't be added to a work directory of the genesis strategy whose chains "
                "have their documents: they start from one L1, whose first block a chain added "
                "would change, and with it the documents of chain 901; deploy all the chains "
                "together in a new work directory");
  EXPECT_EQ(documents(), first);

  // Nor can a deployed chain's table go, from which its documents are made.
  const std::string state = workdir.Read("state.json");
  // `find`, unlike `rfind` above, cuts at the first table, which leaves an intent without any
  // chain.
  workdir.Write("intent.toml", both.substr(0, both.find("[[chains]]")));
  ExpectRefusal(workdir, {"apply"},
                "chain 901 is deployed, as the state records, but the intent has no [[chains]] "
                "table for it: put its table back, which its documents are made from");
  EXPECT_EQ(workdir.Read("state.json"), state);
  EXPECT_EQ(documents(), first);
}

// The chain's contracts in the dump keep its roles and its system config's settings, whether the
// run that deployed the chain came to its end or not.
TEST(Deployment, KeepsTheRolesOfADeployedChain) {
  struct Case {
    // False if the state is to be cut back to what a killed run leaves before the intent is
    // edited.
    bool Finished;
    std::string_view Key;  ///< The line of the intent that is edited.
    std::string_view Refusal;
  };
  const Case cases[] = {
      {true, "proposer", "the roles that its contracts in stateDump hold: roles.proposer"},
      {false, "proposer", "the roles that its contracts in stateDump hold: roles.proposer"},
      {false, "batcher", "the roles that its contracts in stateDump hold: roles.batcher"},
      {false, "systemConfigOwner",
       "the roles that its contracts in stateDump hold: roles.systemConfigOwner"},
      {false, "challenger", "the roles that its contracts in stateDump hold: roles.challenger"},
      {false, "proxyAdminOwner",
       "the roles that its contracts in stateDump hold: roles.proxyAdminOwner"},
      {false, "unsafeBlockSigner",
       "the roles that its contracts in stateDump hold: roles.unsafeBlockSigner"},
  };
  // Has to differ from the role being edited, or the edit would change nothing and apply would
  // have no reason to refuse.
  const Address other = BigToAddress(0x9e0905e);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Refusal);
    const Workdir workdir;
    workdir.Init("901");
    workdir.Output({"apply"});
    State state = workdir.State();
    const std::string rollup = workdir.Output({"inspect", "rollup", "901"});
    if (!test.Finished) {
      // As a run killed once the chain's deployment is recorded leaves it.
      state.AppliedIntent.reset();
      // The chain's entry and the L1 dump stay, so the contracts still count as deployed although
      // the chain has neither its allocs nor its start block.
      state.Chains.at(0).Allocs.reset();
      state.Chains.at(0).StartBlock.reset();
      Must(deployer::WriteState(workdir.Name(), state));
    }
    const std::string intent = workdir.Read("intent.toml");
    const std::string key = fmt::format("{} = \"", test.Key);
    // The search starts at the chain's own roles, so a key of the same name further up isn't
    // taken. If the table itself is missing, the start is npos and so is the result, which the
    // assertion below catches as well.
    const size_t at = intent.find(key, intent.find("[chains.roles]"));
    ASSERT_NE(at, std::string::npos);
    // The 43 characters after the key are the address, 0x and 40 digits, and its closing quote;
    // the next line takes the 42 without the quote.
    const std::string line = intent.substr(at, key.size() + 43);
    const Address was = HexToAddress(line.substr(key.size(), 42));
    workdir.Edit("intent.toml", line, fmt::format("{}{}\"", key, ToLower(other.Hex())));
    ExpectRefusal(workdir, {"apply"},
                  fmt::format("the chain is on L1 with {} of chain 901 is immutable: was {}, is {}",
                              test.Refusal, was, other));

    // With the role restored, the run comes to its end, and the documents give what L1 holds.
    workdir.Write("intent.toml", intent);
    workdir.Output({"apply"});
    const std::string after = workdir.Output({"inspect", "rollup", "901"});
    // A finished chain keeps its start block, so the whole document must be the same. An
    // unfinished one gets its start block only in this rerun, so just the system config can be
    // compared.
    if (test.Finished) {
      EXPECT_EQ(after, rollup);
    }
    EXPECT_EQ(JSON(after)["genesis"]["system_config"], JSON(rollup)["genesis"]["system_config"]);
  }

  // The settings of its system config too.
  const Workdir workdir;
  workdir.Init("901");
  workdir.Output({"apply"});
  State state = workdir.State();
  // Here only the applied intent is cleared; the chain keeps its allocs and start block.
  state.AppliedIntent.reset();
  Must(deployer::WriteState(workdir.Name(), state));
  // The key is put ahead of the [tessaranRoles] header, since after it TOML would make it a key of
  // that table. 0x5f5e100 is the 100000000 that the refusal names.
  workdir.Edit("intent.toml", "[tessaranRoles]",
               "globalDeployOverrides = {l2GenesisBlockGasLimit = \"0x5f5e100\"}\n[tessaranRoles]");
  ExpectRefusal(workdir, {"apply"},
                "the chain is on L1 with the system config that its contracts in stateDump hold: "
                "l2GenesisBlockGasLimit of chain 901, which its system config keeps, is "
                "immutable: was 60000000, is 100000000");
  // A fee scalar of the deploy config is the documents' alone.
  workdir.Edit("intent.toml", "l2GenesisBlockGasLimit = \"0x5f5e100\"",
               "gasPriceOracleBaseFeeScalar = 2000");
  workdir.Output({"apply"});
}

TEST(Deployment, GivesDocumentsThatAgreeWithOneAnother) {
  const Workdir workdir;
  workdir.Init("901,902");
  workdir.Output({"apply"});
  const State state = workdir.State();

  // Asks for chain 902 by its hex ID; the other documents below are asked for in decimal.
  const json::Value l1 = Inspect(workdir, "l1", "0x386");
  size_t contracts = 0;
  // The document has two levels: groups, and in each the names of contracts with their addresses.
  for (const json::Member& group : l1.Members()) {
    for (const auto& [name, address] : group.Value.Members()) {
      const chain::GenesisAlloc& accounts = state.L1StateDump->Data().Accounts;
      // `at` throws for an address that the dump lacks, so this checks that the account exists as
      // well as that it has code.
      EXPECT_FALSE(accounts.at(HexToAddress(address.Text())).Code.empty()) << name;
      ++contracts;
    }
  }
  // 29 addresses in all, which also keeps the loop from passing on an empty document. The 13 are
  // those of the chain, as checked again below.
  EXPECT_EQ(contracts, 5 + 13 + 11);

  // With --outfile the document goes to the file and standard output stays empty.
  EXPECT_EQ(workdir.Output({"inspect", "genesis", "--outfile", "genesis.json.gz", "902"}), "");
  const auto l2_genesis = Must(LoadJSON<genesis::Genesis>(workdir / "genesis.json.gz"));
  EXPECT_EQ(l2_genesis.Alloc, state.Chains.at(1).Allocs->Data().Accounts);

  const json::Value rollup = Inspect(workdir, "rollup", "902");
  EXPECT_EQ(rollup["l2_chain_id"].Text(), "902");
  // The hash is computed again from the block that the genesis file describes, so the two
  // documents can't disagree on where L2 starts. The next line does the same for L1 with the
  // recorded start block.
  EXPECT_EQ(rollup["genesis"]["l2"]["hash"].Text(), Must(Must(l2_genesis.ToBlock()).Hash()).Hex());
  EXPECT_EQ(rollup["genesis"]["l1"]["hash"].Text(), Must(state.Chains[1].StartBlock->Hash()).Hex());
  EXPECT_EQ(rollup["l1_system_config_address"],
            l1["cvChainDeployment"]["systemConfigProxyAddress"]);
  // The chain's contracts but for the two of permissionless games.
  EXPECT_EQ(l1["cvChainDeployment"].Size(), 13);
  // The two are left out altogether, not given as zero addresses.
  EXPECT_FALSE(l1["cvChainDeployment"].Find("faultDisputeGameAddress"));
  EXPECT_FALSE(l1["cvChainDeployment"].Find("delayedWETHPermissionlessGameProxyAddress"));
}

// A chain can be added until the others have their start blocks.
TEST(Deployment, ComesOutTheSameWhenRepeatedOrExtendedBeforeItsDocuments) {
  const Workdir at_once;
  at_once.Init("901,902");
  const std::string expected = Applied(at_once);
  // A rerun that changes nothing writes nothing, as where the directory can't be written. The link
  // holds on to the file, whose number no other can then take.
  std::filesystem::create_hard_link(at_once / "state.json", at_once / "written.json");
  EXPECT_TRUE(Applied(at_once) == expected);
  // `equivalent` asks whether both names lead to one file, so a state.json replaced by a new file
  // with equal content would still fail.
  EXPECT_TRUE(std::filesystem::equivalent(at_once / "state.json", at_once / "written.json"))
      << "state.json was replaced";

  const Workdir in_steps;
  in_steps.Init("901");
  in_steps.Output({"apply"});
  // As a run killed before the stage that gives the chain its start block leaves it.
  State unstarted = in_steps.State();
  // Clearing the start block is what makes the chain extendable again; with it in place, adding
  // 902 would be refused.
  unstarted.Chains.at(0).StartBlock.reset();
  unstarted.AppliedIntent.reset();
  Must(deployer::WriteState(in_steps.Name(), unstarted));
  // The very same intent as the other directory's, since the applied intent is part of the states
  // compared.
  in_steps.Write("intent.toml", at_once.Read("intent.toml"));
  EXPECT_TRUE(Applied(in_steps) == expected);
}

TEST(Deployment, ComesOutTheSameWhenKilledAtAnyStage) {
  const Workdir whole;
  whole.Init("901,902");
  const std::string expected = Applied(whole);

  // One fresh directory for each point of the kill: after the first line with a stage, after the
  // second, and so on up to the ninth. A run that logs fewer fails the assertion in the loop.
  for (int stages = 1; stages <= 9; ++stages) {
    const Workdir killed;
    killed.Init("901,902");
    Process apply(killed.CommandFor({"apply"}));
    for (int i = 0; i < stages; ++i) {
      ASSERT_TRUE(apply.ReadLine("stage="));
    }
    // SIGKILL can't be caught, so the run gets no chance to tidy up or finish a write.
    apply.Signal(SIGKILL);
    // The killed process has to be gone before the next apply uses the same directory.
    apply.Wait();

    EXPECT_TRUE(Applied(killed) == expected) << stages;
  }
}

TEST(Deployment, RemovesWhatAKilledWriteOfTheStateLeft) {
  const Workdir workdir;
  workdir.Init("901");
  // Each name is a dot, the file's name, ".partial-" and six letters or digits. The names in
  // `kept` each miss that form in one way, such as five characters at the end, a further extension
  // or another beginning, and must survive as the user's own files.
  const Args leftovers = {".state.json.partial-x7Qe2B", ".state.json.partial-0AbCdZ",
                          ".intent.toml.partial-3fG9aK"};
  const Args kept = {"state.json.old", "state.jsonbackup", ".state.json.partial-x7Qe2",
                     ".state.json.partial-x7Qe2B.txt", "my.state.json.partial-x7Qe2B"};
  for (const std::string& name : leftovers) {
    // The content breaks off in the middle of a key, as an interrupted write would leave it.
    workdir.Write(name, "{\"version\": 1, \"create");
  }
  for (const std::string& name : kept) {
    workdir.Write(name, "mine");
  }

  workdir.Output({"apply"});
  for (const std::string& name : leftovers) {
    EXPECT_FALSE(exists(workdir / name)) << name;
  }
  for (const std::string& name : kept) {
    EXPECT_EQ(workdir.Read(name), "mine") << name;
  }
}

TEST(Deployment, AllocatesWhatForgeDoes) {
  const Workdir workdir;
  workdir.Init("901");
  workdir.Output({"apply"});
  const deployer::ChainState chain = workdir.State().Chains.at(0);

  const Outcome forge = ForgeL2Genesis(chain, workdir / "forge.json");
  ASSERT_EQ(forge.ExitStatus, 0) << forge.Out << forge.Err;
  const chain::GenesisAlloc expected =
      Must(LoadJSON<chain::ForgeAllocs>(workdir / "forge.json")).Accounts;

  const chain::GenesisAlloc& ours = chain.Allocs->Data().Accounts;
  // Keeps the comparison from passing on two empty or nearly empty allocations.
  EXPECT_GT(ours.size(), 2048);
  EXPECT_EQ(ours.size(), expected.size());
  // With equal sizes, finding each expected account in ours proves the two maps equal, and a
  // failure names just the address concerned. `contains` comes first because `at` would throw.
  for (const auto& [address, account] : expected) {
    EXPECT_TRUE(ours.contains(address) && ours.at(address) == account) << address.Hex();
  }
}

TEST(Deployment, GivesTheSameDocumentsWhateverTheEnvironment) {
  const Workdir workdir;
  workdir.Init("901");
  // A new table may follow any other in TOML, so the override can simply be appended.
  workdir.Write("intent.toml", workdir.Read("intent.toml") + R"(
[globalDeployOverrides]
  fundDevAccounts = true
)");
  workdir.Output({"apply"});

  const std::vector<Args> commands = {
      {"--version"},
      {"inspect", "l1", "901"},
      {"inspect", "genesis", "901"},
      {"inspect", "rollup", "901"},
  };
  // The outputs without extra variables, in the order of `commands`, which the loop below relies
  // on for its index.
  std::vector<std::string> expected;
  for (const Args& args : commands) {
    expected.push_back(workdir.Output(args));
  }

  const std::pair<Variables, std::string_view> cases[] = {
      {{{"CIRCLE_CI_SEPOLIA_RPC", "http://127.0.0.1:1"}}, "Using env var for sepolia rpc\n"},
      {{{"CIRCLE_CI_MAINNET_RPC", "http://127.0.0.1:1"}}, "Using env var for mainnet rpc\n"},
      {{{"DEPLOYER_DEV_MNEMONIC",
         "abandon abandon abandon abandon abandon abandon abandon "
         "abandon abandon abandon abandon about"},
        {"EXEN_CORE_HDWALLET_FIX_ISSUE_179", "1"}},
       ""},
  };
  for (const auto& [variables, notice] : cases) {
    for (size_t i = 0; i < commands.size(); ++i) {
      SCOPED_TRACE(testing::PrintToString(commands[i]) + testing::PrintToString(variables));
      // Notices have to go to standard error: standard output must stay the same to the byte, or a
      // document piped to a file would be spoiled.
      const Outcome outcome = workdir.Run(commands[i], variables);
      EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Err;
      EXPECT_TRUE(outcome.Out == expected[i]);
      EXPECT_THAT(outcome.Err, testing::StartsWith(std::string(notice)));
    }
  }
}

TEST(Deployment, StartsANodeThatAnswersThroughThePredeploys) {
  const Workdir workdir;
  workdir.Init("901");
  workdir.Write("intent.toml", workdir.Read("intent.toml") + R"(
[globalDeployOverrides]
  governanceTokenName = "Overridden"
  fundDevAccounts = true
)");
  workdir.Output({"apply"});
  // The node starts from the printed document itself, so this also shows that a real node accepts
  // it.
  workdir.Write("genesis.json", workdir.Output({"inspect", "genesis", "901"}));

  const Anvil anvil({"--init", workdir / "genesis.json"});
  // `predeploy` is the last two hex digits of the contract's address.
  const auto call = [&](const std::string& predeploy, const std::string& function) {
    const std::string address = "0x42000000000000000000000000000000000000" + predeploy;
    const Outcome cast = RunProgram(
        {FoundryProgram("cast"), {"call", address, function, "--rpc-url", anvil.HTTP()}});
    // Error output is included, so a failed call shows its reason in the failed comparison;
    // trimming takes off the final newline.
    return std::string(TrimSpace(cast.Out + cast.Err));
  };
  EXPECT_EQ(call("0f", "baseFeeScalar()(uint32)"), "1368");
  EXPECT_EQ(call("19", "withdrawalNetwork()(uint8)"), "1");
  // The override has to reach the contract's storage, not just the intent. The quotes belong to
  // the expected text, as cast prints strings with them.
  EXPECT_EQ(call("42", "name()(string)"), R"("Overridden")");
  // Ties the two layers together: the L2 bridge must name the L1 bridge that the state records.
  // They are compared as text, so the letters' case counts too.
  EXPECT_EQ(call("10", "counterpart()(address)"),
            workdir.State().Chains.at(0).L1StandardBridgeProxyAddress.Hex());
}

}  // namespace
}  // namespace cv::test
