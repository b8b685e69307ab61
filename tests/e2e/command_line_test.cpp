/*
 * Runs the program as a user would and checks what its command line promises: help, the order in
 * which flags, variables and defaults count, refusals, secrets kept out of the output, and the
 * handling of pipes, failed writes and file modes. Most runs go through Workdir, by Output where
 * success is expected and ExpectRefusal where it isn't. Tests that need a redirect, a pipe or a
 * umask start a shell instead and hand it the program's path as $0.
 */
#include <sys/stat.h>

#include "e2e/expectations.h"
#include "e2e/live_chain.h"
#include "support/peer.h"

namespace cv::test {
namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::Not;

TEST(CommandLine, PrintsVersionAndHelp) {
  const Workdir workdir;
  // The pattern must match the whole output, so a second line or a blank in the version would fail
  // it.
  EXPECT_THAT(workdir.Output({"--version"}), testing::MatchesRegex("cv-deployer version v[^ ]+\n"));
  EXPECT_EQ(workdir.Output({"-v"}), workdir.Output({"--version"}));

  const std::string help = workdir.Output({});
  // The regex also fixes the order of the commands on the page. The last check looks for the
  // escape character that starts a colour code.
  EXPECT_THAT(help, AllOf(HasSubstr("cv-deployer - Tool to configure and deploy CV Chains."),
                          ContainsRegex("init .*apply .*inspect .*help, h .*--log.level.*MISC"),
                          Not(HasSubstr("\33"))));
  for (const char* spelling : {"--help", "-h", "help", "h"}) {
    EXPECT_EQ(workdir.Output({spelling}), help);
  }

  const std::string page = workdir.Output({"inspect", "rollup", "-h"});
  EXPECT_THAT(page, HasSubstr("cv-deployer inspect rollup [command options] <l2-chain-id>"));
  // The word help may stand before the whole command or between its parts, and gives the same page
  // as -h.
  EXPECT_EQ(workdir.Output({"help", "inspect", "rollup"}), page);
  EXPECT_EQ(workdir.Output({"inspect", "help", "rollup"}), page);
}

TEST(CommandLine, ShowsNoSecret) {
  const Workdir workdir;
  workdir.Init("901");
  // The key and the URL's password are the same text, so one search of the output covers both.
  const Variables secrets = {{"DEPLOYER_PRIVATE_KEY", "5ec2e7"},
                             {"L1_RPC_URL", "http://a:5ec2e7@b"}};

  // Covers a secret in its right place and in wrong ones: as a stray argument, with a command that
  // has no such flag, before the command, and run together with the flag's name. In that last form
  // 6 + 58 digits make the 64 of a whole key, and the error about an unknown flag must not repeat
  // it.
  for (const Args& args : std::vector<Args>{
           {"apply", "--help"},
           {"apply", "--private-key", "5ec2e7", "--l1-rpc-url=5ec2e7", "--help"},
           {"apply"},
           {"apply", "5ec2e7"},
           {"apply", "--private-key5ec2e7" + std::string(58, '1')},
           {"init", "--private-key", "5ec2e7"},
           {"--private-key=5ec2e7", "apply"},
           {"--private-key", "5ec2e7", "apply"},
       }) {
    const Outcome outcome = workdir.Run(args, secrets);
    // Empty output would pass the search for the secret without proving anything, so some output
    // is required too.
    EXPECT_THAT(outcome.Out + outcome.Err, AllOf(Not(""), Not(HasSubstr("5ec2e7"))));
  }
}

TEST(CommandLine, PrefersAFlagToItsVariableAndThatToTheDefault) {
  const Workdir workdir;
  // Runs init and reads the choice back from the intent that it wrote, so the check covers what
  // later commands will use.
  const auto l1_chain_id = [&](const Args& args, const Variables& variables) {
    workdir.Output(args, variables);
    return Must(deployer::ReadIntent(workdir.Name())).L1ChainID;
  };
  const Variables variables = {{"DEPLOYER_L2_CHAIN_IDS", "1"}, {"DEPLOYER_L1_CHAIN_ID", "10"}};
  // The default is 900, the variable makes it 10, and the flag makes it 11 though the variable is
  // still set.
  EXPECT_EQ(l1_chain_id({"init", "--l2-chain-ids=1"}, {}), 900);
  EXPECT_EQ(l1_chain_id({"init"}, variables), 10);
  EXPECT_EQ(l1_chain_id({"init", "--l1-chain-id", "11"}, variables), 11);

  ExpectRefusal(
      workdir, {"apply"},
      "invalid config for apply: private key must be specified: give --private-key or set "
      "DEPLOYER_PRIVATE_KEY");
  // The key is given so that the check gets past it to the URL. DEPLOYER_L1_RPC_URL is set to show
  // that it isn't read: the variable that counts is L1_RPC_URL.
  ExpectRefusal(workdir, {"apply"},
                "invalid config for apply: l1RPCUrl must be specified: give --l1-rpc-url or set "
                "L1_RPC_URL",
                {{"DEPLOYER_PRIVATE_KEY", std::string(64, '1')}, {"DEPLOYER_L1_RPC_URL", "x"}});

  workdir.Init("901");
  const Variables logging = {{"DEPLOYER_LOG_FORMAT", "json"}, {"DEPLOYER_LOG_LEVEL", "warn"}};
  // What apply logs in a good run is below the level warn, so nothing is left to print.
  EXPECT_EQ(workdir.Output({"apply"}, logging), "");
  // The flag overrides the level alone; the format still comes from its variable, so the line is
  // JSON.
  EXPECT_THAT(workdir.Output({"--log.level", "INFO", "--log.pid", "apply"}, logging),
              ContainsRegex(R"("msg":"initializing pipeline","pid":[0-9]+,"stage":"init")"));
  EXPECT_THAT(workdir.Output({"apply"}, {{"DEPLOYER_LOG_COLOR", "true"}}), HasSubstr("\33["));
  // A flag that says false must win over a variable that says true, and not count as absent.
  EXPECT_THAT(workdir.Output({"--log.color=false", "apply"}, {{"DEPLOYER_LOG_COLOR", "true"}}),
              HasSubstr("lvl=info"));
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  const Workdir workdir;
  // Serves the case that names a regular file as its --outdir.
  workdir.Write("file", "");

  // All cases share a directory that never gets an intent, which the plain apply case relies on,
  // so none may be an init that succeeds. Some sit on an edge: 0x385 is 901 again in hex,
  // 4294967296 is 2^32 and so the first number past 32 bits, the blank in "901, 902" stays part of
  // the second ID, a key may not start with a capital 0X, and after "--" the text -x is an
  // argument and not a flag.
  const std::pair<Args, std::string_view> cases[] = {
      {{"deploy"}, R"(unknown command "deploy")"},
      {{"--log.level", "warning", "apply"}, "unknown level: warning"},
      {{"--log.format=JSON", "apply"}, R"(unrecognized log-format: "JSON")"},
      {{"apply", "--l1-chain-id", "1"}, "flag provided but not defined: --l1-chain-id"},
      {{"apply", "--log.level", "debug"},
       "flag provided but not defined: --log.level: it is a flag of a level above apply, as the "
       "log flags are the program's, and goes before the name of the command"},
      {{"inspect", "l1", "--log.format=json", "901"},
       "flag provided but not defined: --log.format: it is a flag of a level above l1"},
      {{"--l1-rpc-url", "http://localhost", "apply"},
       "flag provided but not defined: --l1-rpc-url: it is a flag of a level below cv-deployer "
       "(apply, bootstrap cvcm), and goes after the name of the command"},
      {{"inspect", "--outdir=.", "l1", "901"},
       "flag provided but not defined: --outdir: it is a flag of a level below inspect (l1, "
       "genesis, rollup), and goes after the name of the command"},
      {{"apply", "--workdir"}, "--workdir"},
      {{"apply", "--workdir="}, "invalid config for apply: workdir must be specified"},
      {{"apply", "--private-key", "0X" + std::string(64, '1')}, "failed to parse private key"},
      {{"apply"}, "failed to read intent: failed to read intent file"},
      {{"apply", "--workdir", "missing"},
       "failed to read intent: failed to read intent file: \"missing/intent.toml\" doesn't exist: "
       "run \"cv-deployer init --workdir missing\" to make it"},
      {{"inspect", "l1", "--workdir", "missing", "901"},
       "failed to read state file: \"missing/state.json\" doesn't exist: run \"cv-deployer init "
       "--workdir missing\" to make it"},
      {{"init"}, "must specify at least one L2 chain ID"},
      {{"init", "--l2-chain-ids", "901, 902"}, "invalid L2 chain ID ' 902'"},
      {{"init", "--l2-chain-ids", "901", "902"}, "unexpected argument"},
      {{"init", "--l2-chain-ids", "901,902,0x385"},
       "invalid config for init: L2 chain ID 901 is in the intent twice"},
      {{"init", "--l2-chain-ids", "4294967296"}, "L2 chain ID 4294967296: failed to derive key"},
      {{"init", "--l2-chain-ids=1", "--l1-chain-id=-1"}, R"(invalid value "-1" for flag)"},
      {{"init", "--l2-chain-ids=1", "--l1-chain-id=0"}, "l1ChainID must be specified"},
      {{"init", "--l2-chain-ids=1", "--deployment-strategy=local"}, "must be 'live' or 'genesis'"},
      {{"init", "--l2-chain-ids=1", "--outdir=file"}, "outdir is not a directory"},
      {{"inspect", "l1", "--outfile=", "1"}, "outfile flag is required"},
      {{"inspect", "l1"}, "chain-id argument is required"},
      {{"inspect", "l1", "--", "-x"}, "failed to parse chain ID -x"},
  };
  for (const auto& [args, message] : cases) {
    ExpectRefusal(workdir, args, message);
  }
  // Stands apart from the table because it needs a variable, which the table has no column for.
  ExpectRefusal(workdir, {"init", "--l2-chain-ids=1"},
                "failed to create dev keys: invalid mnemonic", {{"DEPLOYER_DEV_MNEMONIC", "test"}});
}

// What answered in place of a node is named, with what a node would have said, but not quoted.
TEST(CommandLine, SaysWhatItReachedInPlaceOfANode) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  Listener web_server;
  // Answers a single connection in the background, since Run below doesn't return until the
  // program has ended and the program waits for this reply.
  const auto page = InBackground([&] {
    Wire wire = web_server.Accept();
    wire.ReadRequest();
    wire.Write(HTTPReply("404 Not Found", "<!DOCTYPE html>\n<html><p>Nothing here</p></html>\n",
                         "Content-Type: text/html\r\n"));
  });
  const std::string web_url = "http://" + web_server.Host();
  const Outcome web = workdir.Run({"apply"}, l1.Access(web_url));
  EXPECT_THAT(web.Err,
              AllOf(HasSubstr(fmt::format("failed to get chain ID: 404 Not Found: \"{}\" answered "
                                          "with a web page, where a node answers with JSON-RPC: is "
                                          "it the node's address?",
                                          web_url)),
                    Not(HasSubstr("Nothing here"))));
  // Ends the background work before its listener goes out of scope.
  page.wait();

  // The node's own address with the scheme changed: the program opens with a TLS greeting and gets
  // plain HTTP back, which the TLS library reports as a wrong version number.
  const std::string https_url = ReplaceAll(l1.HTTP(), "http://", "https://");
  const Outcome https = workdir.Run({"apply"}, l1.Access(https_url));
  EXPECT_THAT(https.Err, HasSubstr("wrong version number: the server answered without TLS, which "
                                   "an https:// address expects; one that speaks plain HTTP is "
                                   "reached with http://"));
  // Covers both runs: neither got a transaction onto the chain.
  EXPECT_EQ(l1.Mined(), 0);
}

TEST(CommandLine, DoesNotReplaceAPipeWithItsOutput) {
  const Workdir workdir;
  workdir.Init("901");
  workdir.Output({"apply"});

  const TempDir elsewhere;
  const Path pipe = elsewhere / "pipe";
  // Nobody reads from this pipe, so opening it for writing would wait without end. The program has
  // to look at the kind of file first.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ExpectRefusal(workdir, {"inspect", "l1", "--outfile", pipe, "901"}, "not a regular file");
  // Writing a new file and renaming it over the path would leave a regular file here.
  EXPECT_TRUE(is_fifo(pipe));
}

TEST(CommandLine, FailsIfStandardOutputDoes) {
  const Workdir workdir;
  workdir.Init("901");
  workdir.Output({"apply"});

  const std::string program = workdir.CommandFor({}).Program;
  // Opening /dev/full succeeds, but writes to it fail for lack of space. The program sees this
  // only if it checks the result of writing, which may come as late as the last flush.
  const Outcome outcome =
      RunProgram({"sh", {"-c", R"("$0" inspect l1 901 >/dev/full)", program}, {}, workdir.Name()});
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err, HasSubstr("failed to write L1 contract addresses"));
}

TEST(CommandLine, EndsAsCatDoesWhenItsReaderStops) {
  const Workdir workdir;
  workdir.Init("901");
  workdir.Output({"apply"});
  workdir.Output({"inspect", "genesis", "--outfile", "genesis.json", "901"});
  // Makes sure that the program is still writing when head leaves after one byte. With output
  // small enough to fit in the pipe it could finish first and exit with 0.
  ASSERT_GT(std::filesystem::file_size(workdir / "genesis.json"), 1 << 20)
      << "more than a pipe holds";

  // Each reports the status of the program that feeds the pipe.
  const std::string script = R"(
    "$0" inspect genesis 901 | head -c 1; echo " ${PIPESTATUS[0]}"
    cat genesis.json | head -c 1; echo " ${PIPESTATUS[0]}"
  )";
  const std::string program = workdir.CommandFor({}).Program;
  // Needs bash, because PIPESTATUS isn't part of a plain sh.
  const Outcome outcome = RunProgram({"bash", {"-c", script, program}, {}, workdir.Name()});
  EXPECT_EQ(outcome.Err, "");
  // The brace is the one byte that head let through. 141 is 128 + 13, the shell's way to report a
  // program ended by SIGPIPE, and cat fares the same.
  EXPECT_EQ(outcome.Out, "{ 141\n{ 141\n");
}

/// Runs the program under a file-creation mask.
Outcome RunMasked(const Workdir& workdir, std::string_view mask, Args args) {
  // Each insert goes to the front, so the list is built backwards: {"apply"} ends up as -c, the
  // script, the program, apply. The shell then has the program as $0 and the rest as $@. The mask
  // is set in the shell, so the test's own process keeps its mask.
  args.insert(args.begin(), workdir.CommandFor({}).Program);
  args.insert(args.begin(), fmt::format(R"(umask {}; exec "$0" "$@")", mask));
  args.insert(args.begin(), "-c");
  return RunProgram({"sh", std::move(args), {}, workdir.Name()});
}

TEST(CommandLine, CreatesFilesWithTheModesThatTheMaskLeaves) {
  struct Case {
    std::string_view Mask;
    std::filesystem::perms Workdir, Lock, Outfile;
  };
  using std::filesystem::perms;
  // A mode is what the program asks for less the bits of the mask, and the mask 000 shows what it
  // asks for: 0755, 0644 and 0666. With 027 these become 0750, 0640 and 0640; with 077 they become
  // 0700, 0600 and 0600.
  const Case cases[] = {
      {"077", perms{0700}, perms{0600}, perms{0600}},
      {"027", perms{0750}, perms{0640}, perms{0640}},
      {"000", perms{0755}, perms{0644}, perms{0666}},
  };
  for (const auto& [mask, workdir_mode, lock_mode, outfile_mode] : cases) {
    SCOPED_TRACE(mask);
    const Workdir workdir;
    const Outcome init =
        RunMasked(workdir, mask, {"init", "--outdir", "new", "--l2-chain-ids", "901"});
    ASSERT_EQ(init.ExitStatus, 0) << init.Err;
    // The intent and the state are expected to have the same mode as the directory that holds
    // them.
    for (const char* name : {"new", "new/intent.toml", "new/state.json"}) {
      EXPECT_EQ(status(workdir / name).permissions(), workdir_mode) << name;
    }
    EXPECT_EQ(status(workdir / "new/.lock").permissions(), lock_mode);

    // This init runs under the test's own mask, so the state file's mode after the masked apply
    // shows which mask counts when it is written again.
    workdir.Init("901");
    ASSERT_EQ(RunMasked(workdir, mask, {"apply"}).ExitStatus, 0);
    EXPECT_EQ(status(workdir / "state.json").permissions(), workdir_mode);
    // The plain name and the one that ends in .gz must both come out with the mode for output
    // files.
    for (const char* name : {"l1.json", "l1.json.gz"}) {
      const Args inspect = {"inspect", "l1", "--outfile", name, "901"};
      ASSERT_EQ(RunMasked(workdir, mask, inspect).ExitStatus, 0);
      EXPECT_EQ(status(workdir / name).permissions(), outfile_mode) << name;
    }
  }
}

}  // namespace
}  // namespace cv::test
