/*
 * Damages what the program reads, which is the intent, the state or a bundle's artifacts, and
 * checks that the next command fails with a message that names the trouble. Most tests let init
 * write valid files, then change one detail by a text edit or through the State type. Some repair
 * the damage afterwards and apply again in the same directory, to show that the failed run left
 * nothing in the way of a retry.
 */
#include "e2e/live_chain.h"

namespace cv::test {
namespace {

using deployer::State;

/// Copies the example bundle into `bundle`, with empty creation code in `artifact`, as Forge
/// writes it for an abstract contract or an interface. Gives the artifact's original text.
std::string CopyWithoutCode(const TempDir& bundle, const Path& artifact) {
  std::filesystem::copy(Workdir::ExampleBundle(), bundle.Name(),
                        std::filesystem::copy_options::recursive);
  const std::string text = Must(ReadFile(bundle / artifact));
  const std::string_view code = R"("bytecode":{"object":"0x)";
  // Just past the 0x; the search from here finds the closing quote, so "0x6080" becomes "0x" and
  // the text around it stays. The artifact must spell the code exactly as above, without blanks.
  const size_t start = text.find(code) + code.size();
  Must(WriteFile(bundle / artifact, text.substr(0, start) + text.substr(text.find('"', start))));
  return text;
}

TEST(BrokenFiles, AreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* File;
    std::string_view From;
    std::string To;
    std::string_view Message;
  };
  // Each edit breaks one rule of a file that is otherwise valid. The 64 digits that end in 385 are
  // chain 901, and 0x385 is the same number with an odd count of digits; the batcher gets one
  // digit too many; a key renamed to "other" counts as missing. The 100,000 open brackets must end
  // in an error and not exhaust the stack.
  const Case cases[] = {
      {"intent.toml", "[[chains]]", "[[chains]", "failed to decode TOML: toml: line"},
      {"intent.toml", "= 900", "= -1", "l1ChainID"},
      {"intent.toml", "= 900", "= \"900\"",
       "cannot unmarshal string into field l1ChainID of type uint64: write it as a number without "
       "quotes"},
      {"intent.toml", "0x0000000000000000000000000000000000000000000000000000000000000385", "0x385",
       "cannot unmarshal hex string of odd length into field chains.id of type Hash: write it as "
       "0x "
       "and 64 hex digits"},
      {"intent.toml", "file://", "file:///a b", "field l1ContractsLocator: parse \"file:///a b/"},
      {"intent.toml", "file://", "file:///a b", "invalid URL: write a blank in it as %20"},
      {"intent.toml", "batcher = \"0x", "batcher = \"0x0", "batcher"},
      {"intent.toml", "file://", "ftp://",
       "field l1ContractsLocator: unsupported scheme in \"ftp://"},
      {"intent.toml", "file://", "file://build/release", "a file locator needs an absolute path"},
      {"intent.toml", "file://", "file:///a%00b",
       "field l1ContractsLocator: a file locator's path contains a NUL: \"file:///a%00b"},
      {"intent.toml", "l1ContractsLocator", "other", "l1ContractsLocator is missing"},
      {"intent.toml", "l2ContractsLocator", "other", "l2ContractsLocator is missing"},
      {"intent.toml", "tessaranRoles", "other", "tessaran roles must be set for genesis strategy"},
      {"state.json", "}", "", "failed to read state: failed to read state file"},
      {"state.json", "}", "}{}", "unexpected trailing data"},
      {"state.json", ": 1,", ": 2,", "unsupported state version: 2"},
      {"state.json", ": 1,", ": " + std::string(100'000, '['), "failed to decode JSON"},
      {"state.json", "Dump\": null", R"(Dump": "")", "failed to create gzip reader"},
      {"state.json", "ranDeployment\": null", "ranDeployment\": {}", "stateDump is missing"},
  };
  for (const auto& [file, from, to, message] : cases) {
    // A directory for each case, so that an earlier damage can't be what the message is about.
    const Workdir workdir;
    workdir.Init("901");
    workdir.Edit(file, from, to);
    ExpectRefusal(workdir, {"apply"}, message);
  }
}

TEST(BrokenFiles, AChainGivenTwiceIsRefused) {
  // Its second block of settings would be ignored.
  const Workdir workdir;
  workdir.Init("901,902");
  // Gives the second chain the ID of the first. The edit is needed because init itself refuses a
  // list that names a chain twice.
  workdir.Edit("intent.toml", BigToHash(902).Hex(), BigToHash(901).Hex());
  ExpectRefusal(workdir, {"apply"}, "L2 chain ID 901 is in the intent twice");
}

TEST(BrokenFiles, InspectNamesWhatAStateLacks) {
  const Workdir workdir;
  workdir.Init("901");
  // After init the state file exists but holds no chain, and the documents differ in what they
  // miss first: genesis asks for an applied intent, l1 for the chain.
  ExpectRefusal(workdir, {"inspect", "genesis", "901"}, "not applied - run cv-deployer apply");
  ExpectRefusal(workdir, {"inspect", "l1", "901"}, "chain 901 not found: the state holds no chain");

  workdir.Output({"apply"});
  for (const char* document : {"genesis", "rollup", "l1"}) {
    ExpectRefusal(workdir, {"inspect", document, "902"},
                  "chain 902 not found: the state holds chain 901");
  }
  // The output file exists before the failing runs below, which all name it as their --outfile.
  workdir.Write("old.json", "kept");
  const State whole = workdir.State();

  // Two kinds of damage: reset takes a part away, so the message names it as missing, while
  // emplace and the empty batcher leave a part that is present but unusable, which shows only when
  // the document is built or validated. Clearing the chains keeps the applied intent but leaves it
  // without an entry for 901.
  const std::tuple<void (*)(State&), const char*, std::string_view> cases[] = {
      {[](State& s) { s.Chains[0].Allocs.reset(); }, "genesis", "allocs is missing"},
      {[](State& s) { s.Chains[0].StartBlock.reset(); }, "rollup", "startBlock is missing"},
      {[](State& s) { s.TessaranDeployment.reset(); }, "rollup", "tessaranDeployment is missing"},
      {[](State& s) { s.ImplementationsDeployment.reset(); }, "l1", "implementationsDeployment"},
      {[](State& s) { s.Chains[0].Allocs.emplace(); }, "genesis", "failed to build L2 genesis"},
      {[](State& s) { s.AppliedIntent->Chains.clear(); }, "rollup", "applied chain intent"},
      {[](State& s) { s.AppliedIntent->Chains[0].Roles.Batcher = {}; }, "genesis",
       "generated rollup config does not pass validation"},
  };
  for (const auto& [damage, document, message] : cases) {
    // Starts from the whole state again, so each case lacks one thing only.
    State state = whole;
    damage(state);
    ASSERT_OK(WriteState(workdir.Name(), state));
    ExpectRefusal(workdir, {"inspect", document, "--outfile=old.json", "901"}, message);
  }
}

TEST(BrokenFiles, AWrongBundleCostsNoMoreThanARetry) {
  const Workdir workdir;
  // init accepts a locator whose directory doesn't exist; the lack comes out in apply, when a
  // stage first needs an artifact.
  workdir.Init("901", "file:///nowhere");
  const Outcome outcome = workdir.Run({"apply"});
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err, HasSubstr("the L1 bundle lacks what a stage needs: failed to read "
                                     "artifact DeployTessaran.s.sol/DeployTessaran.json"));
  EXPECT_THAT(outcome.Err,
              HasSubstr("open /nowhere/DeployTessaran.s.sol/DeployTessaran.json: no such file"));

  // Only the locator changes. The state is the one that the failed run left, so the second apply
  // shows that it can still be used.
  workdir.Edit("intent.toml", "file:///nowhere", Workdir::ExampleLocator());
  workdir.Output({"apply"});
  EXPECT_TRUE(workdir.State().AppliedIntent);
}

// The plan runs every stage before the first is recorded.
TEST(BrokenFiles, AScriptWithoutCodeFailsThePlanAndRecordsNothing) {
  const char* const artifacts[] = {
      "DeployTessaran.s.sol/DeployTessaran.json",
      "DeployImplementations.s.sol/DeployImplementations.json",
      "DeployCVChain.s.sol/DeployCVChain.json",
      "L2Genesis.s.sol/L2Genesis.json",
  };
  for (const char* artifact : artifacts) {
    SCOPED_TRACE(artifact);
    const TempDir bundle;
    const std::string text = CopyWithoutCode(bundle, artifact);

    const Workdir workdir;
    workdir.Init("901", Workdir::LocatorOf(bundle.Name()));
    const Outcome outcome = workdir.Run({"apply"});
    EXPECT_EQ(outcome.ExitStatus, 1);
    EXPECT_THAT(outcome.Err,
                HasSubstr(fmt::format("script artifact \"{}\" has no code", artifact)));
    // Checked for all four scripts: where the broken one isn't DeployTessaran, the missing
    // deployment shows that a stage whose own script was whole wasn't recorded either.
    const State state = workdir.State();
    EXPECT_FALSE(state.TessaranDeployment);
    EXPECT_FALSE(state.AppliedIntent);

    // Puts the code back under the same locator, so the retry differs from the failed run in this
    // one file.
    ASSERT_OK(WriteFile(bundle / artifact, text));
    workdir.Output({"apply"});
    EXPECT_TRUE(workdir.State().AppliedIntent);
  }
}

TEST(BrokenFiles, ABootstrapScriptWithoutCodeSendsNothing) {
  const LiveChain l1(11155111);
  const TempDir bundle;
  CopyWithoutCode(bundle, "DeployImplementations.s.sol/DeployImplementations.json");

  const Workdir workdir;
  // The bundle comes from a flag and not from an intent, so this directory needs no init.
  const Outcome outcome = workdir.Run(
      {"bootstrap", "cvcm", "--artifacts-locator", Workdir::LocatorOf(bundle.Name())}, l1.Access());
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err, HasSubstr("DeployImplementations.json\" has no code"));
  // Counts on the chain's side, so it would catch a transaction that went out before the missing
  // code was noticed.
  EXPECT_EQ(l1.Mined(), 0);
}

}  // namespace
}  // namespace cv::test
