#include "e2e/expectations.h"

namespace cv::test {
namespace {

using deployer::State;

TEST(BrokenFiles, AreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* File;
    std::string_view From;
    std::string To;
    std::string_view Message;
  };
  const Case cases[] = {
      {"intent.toml", "[[chains]]", "[[chains]", "failed to decode TOML: toml: line"},
      {"intent.toml", "= 900", "= -1", "l1ChainID"},
      {"intent.toml", "batcher = \"0x", "batcher = \"0x0", "batcher"},
      {"intent.toml", "file://", "ftp://", "unsupported scheme"},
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
    const Workdir workdir;
    workdir.Init("901");
    workdir.Edit(file, from, to);
    ExpectRefusal(workdir, {"apply"}, message);
  }
}

TEST(BrokenFiles, InspectNamesWhatAStateLacks) {
  const Workdir workdir;
  workdir.Init("901");
  ExpectRefusal(workdir, {"inspect", "genesis", "901"}, "not applied - run cv-deployer apply");
  ExpectRefusal(workdir, {"inspect", "l1", "901"}, "0385: chain not found: 0x00");

  workdir.Output({"apply"});
  workdir.Write("old.json", "kept");
  const State whole = workdir.State();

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
    State state = whole;
    damage(state);
    ASSERT_OK(WriteState(workdir.Name(), state));
    ExpectRefusal(workdir, {"inspect", document, "--outfile=old.json", "901"}, message);
  }
}

TEST(BrokenFiles, AWrongBundleCostsNoMoreThanARetry) {
  const Workdir workdir;
  workdir.Init("901", "file:///nowhere");
  const Outcome outcome = workdir.Run({"apply"});
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err, HasSubstr("failed to deploy tessaran: failed to load DeployTessaran"));

  workdir.Edit("intent.toml", "file:///nowhere", Workdir::ExampleLocator());
  workdir.Output({"apply"});
  EXPECT_TRUE(workdir.State().AppliedIntent);
}

}  // namespace
}  // namespace cv::test
