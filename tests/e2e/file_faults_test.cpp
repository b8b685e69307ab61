#include <cerrno>
#include <cstring>

#include "e2e/expectations.h"
#include "support/https_server.h"

namespace cv::test {
namespace {

using testing::AllOf;
using testing::MatchesRegex;
using testing::UnorderedElementsAre;

enum class Effect {
  kFailure,
  kFailureOrNone,  ///< Some calls are only a precaution.
  kNone,           ///< The call is repeated.
  kLeftover,       ///< A download stays on the disk, with a warning.
};

/// Which calls a run meets the fault at.
enum class Calls {
  kEachInTurn,  ///< One run for each call, which alone fails.
  kAllAtOnce,   ///< One run, where every call fails once and its retry goes through.
};

struct Fault {
  std::string Name;
  std::string Operation;  ///< As `preload/file_faults.cpp` calls it.
  int Code = 0;
  test::Effect Effect = Effect::kFailure;
  test::Calls Calls = Calls::kEachInTurn;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.Name; }

const Fault kFaults[] = {
    {"NoDescriptorLeft", "open", EMFILE},
    {"NoRightToCreate", "create", EACCES},
    {"ReadOnlyDisk", "mkdtemp", EROFS},
    {"NoRoomForADirectory", "mkdir", ENOSPC},
    {"LostPath", "stat", ESTALE, Effect::kFailureOrNone},
    {"LostFile", "fstat", ESTALE},
    {"BadSector", "read", EIO},
    {"FullDisk", "write", ENOSPC},
    {"FailedSync", "fsync", EIO},
    {"QuotaReportedLate", "close", EDQUOT},
    {"FailedRename", "rename", EIO},
    {"InterruptedRead", "read", EINTR, Effect::kNone, Calls::kAllAtOnce},
    {"InterruptedWrite", "write", EINTR, Effect::kNone},
    {"FailedRemoval", "unlinkat", EBUSY, Effect::kLeftover},
};

std::vector<std::string> NamesIn(const Workdir& workdir) {
  std::vector<std::string> names;
  for (const Path& path : std::filesystem::directory_iterator(workdir.Name())) {
    names.push_back(path.filename());
  }
  return names;
}

/// What a run finds in the directory: each entry by name, with the bytes of a file.
std::map<std::string, std::string> Contents(const Workdir& workdir) {
  std::map<std::string, std::string> contents;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(workdir.Name())) {
    contents[entry.path().filename()] =
        entry.is_regular_file() ? workdir.Read(entry.path().filename()) : "a directory";
  }
  return contents;
}

void ExpectNoTemporaryFile(const Workdir& workdir) {
  EXPECT_THAT(NamesIn(workdir),
              UnorderedElementsAre("intent.toml", "state.json", deployer::kWorkdirLockFile));
}

/// The bundles are small ones, for the sake of the hundreds of runs: each holds only the artifacts
/// that a run of the genesis strategy reads from it, as every file that a run unpacks costs calls
/// that each turn of the test makes fail in turn. They are downloaded, and unpacked in the work
/// directory, so that the faults reach every file that `apply` touches.
class FileFaults : public testing::TestWithParam<Fault> {
 protected:
  void Init(const Workdir& workdir) const {
    workdir.Init("901", server_.URL("/l1"));
    workdir.Edit("intent.toml", fmt::format(R"(l2ContractsLocator = "{}")", server_.URL("/l1")),
                 fmt::format(R"(l2ContractsLocator = "{}")", server_.URL("/l2")));
  }

  Variables Healthy(const Workdir& workdir) const {
    return {{"SSL_CERT_FILE", server_.Certificate()}, {"TMPDIR", canonical(workdir.Name())}};
  }

  /// With `turn` 0, every call fails once.
  Variables Faulty(const Workdir& workdir, int turn) const {
    const std::string asan_options = SystemEnvironment("ASAN_OPTIONS").value_or("");
    Variables variables = Healthy(workdir);
    variables.insert({
        {"FAULT", fmt::format("{} {} {}", GetParam().Operation, turn, GetParam().Code)},
        {"LD_PRELOAD", "libfile_faults.so"},
        {"LD_LIBRARY_PATH", BuildDir() / "lib"},
        {"ASAN_OPTIONS", asan_options + ":verify_asan_link_order=0"},
    });
    return variables;
  }

 private:
  /// An archive of the artifacts of `sources` in `project`.
  static std::string Archive(const std::string& project,
                             std::initializer_list<std::string_view> sources) {
    const TempDir folder;
    const Path bundle = folder / "forge-artifacts";
    std::filesystem::create_directory(bundle);
    for (const std::string_view source : sources) {
      std::filesystem::copy(ForgeDir(project) / "forge-artifacts" / source, bundle / source,
                            std::filesystem::copy_options::recursive);
    }
    return RunProgram({"tar", {"cz", "forge-artifacts"}, {}, folder.Name()}).Out;
  }

  /// The scripts of the L1 stages with what they deploy, and the example's L2 genesis script,
  /// whose documents are valid.
  const HTTPSServer server_{{
      {"/l1", HTTPSServer::Reply(
                  Archive("deployer_project",
                          {"DeployTessaran.s.sol", "DeployImplementations.s.sol",
                           "DeployCVChain.s.sol", "CVContractsManager.sol", "SystemConfig.sol"}))},
      {"/l2", HTTPSServer::Reply(Archive("devnet", {"L2Genesis.s.sol"}))},
  }};
};

void ExpectEffect(const Fault& fault, const Outcome& outcome, const Workdir& workdir) {
  const std::string cause = ToLower(std::strerror(fault.Code));
  const bool fails = fault.Effect == Effect::kFailure ||
                     (fault.Effect == Effect::kFailureOrNone && outcome.ExitStatus != 0);
  EXPECT_EQ(outcome.ExitStatus, fails ? 1 : 0) << outcome.Err;

  if (fails) {
    // The error of a label's artifact names the file, but no cause.
    const std::string ending =
        fmt::format(R"((: {}|failed to read artifact .* for label ".*"))", cause);
    EXPECT_THAT(outcome.Err, MatchesRegex("Application failed: [^\n]*" + ending + "\n"));
  }
  if (fault.Effect == Effect::kLeftover) {
    EXPECT_THAT(outcome.Out, AllOf(HasSubstr("failed to clean up"), HasSubstr(cause)));
  } else {
    ExpectNoTemporaryFile(workdir);
  }
}

TEST_P(FileFaults, CostNoMoreThanARetry) {
  const Workdir unbroken;
  Init(unbroken);
  const std::map<std::string, std::string> initial = Contents(unbroken);
  const std::string expected = Applied(unbroken, Healthy(unbroken));

  // A signal may interrupt every call of a run, and one run shows whether each is retried.
  const bool at_once = GetParam().Calls == Calls::kAllAtOnce;
  for (int turn = 1; !HasFailure() && (turn == 1 || !at_once); ++turn) {
    SCOPED_TRACE(at_once ? "every call" : fmt::format("call {}", turn));
    const Workdir workdir;
    Init(workdir);

    const Outcome outcome = workdir.Run({"apply"}, Faulty(workdir, at_once ? 0 : turn));
    if (!Contains(outcome.Out, "fault injected")) {
      EXPECT_GT(turn, 1) << "there was no such call";
      EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Err;
      return;
    }
    ExpectEffect(GetParam(), outcome, workdir);
    ASSERT_OK(deployer::ReadState(workdir.Name()));
    // A run that left the directory as it found it leaves a retry the run that `unbroken` made.
    if (Contents(workdir) != initial) {
      EXPECT_TRUE(Applied(workdir, Healthy(workdir)) == expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, FileFaults, testing::ValuesIn(kFaults));

TEST(FileSizeLimit, IsAFailureLikeAFullDisk) {
  const Workdir workdir;
  workdir.Init("901");

  const std::string program = workdir.CommandFor({}).Program;
  const Outcome outcome =
      RunProgram({"sh", {"-c", R"(ulimit -f 20; "$0" apply)", program}, {}, workdir.Name()});
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err, AllOf(HasSubstr("failed to write state"), HasSubstr("file too large")));
  ExpectNoTemporaryFile(workdir);
}

}  // namespace
}  // namespace cv::test
