/*
 * Checks the text that the command line shows: the version string, the help layout, and log lines
 * in their formats, colour codes included.
 */
#include "base/text.h"
#include "cli/commands/shared_flags.h"
#include "cli/help.h"
#include "cli/logging.h"
#include "cli/version.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/table_environment.h"

namespace cv::cli {
namespace {

using testing::ContainsRegex;

TEST(Version, JoinsThePartsThatAreSet) {
  // The commit is cut to eight characters; a shorter one stays whole, and empty parts leave no
  // dash.
  EXPECT_EQ(FormatVersion("v1", "0123456789abcdef", "1700", "rc"), "v1-01234567-1700-rc");
  EXPECT_EQ(FormatVersion("v1", "01234", "", ""), "v1-01234");
}

TEST(Help, LaysOutAFlagInColumns) {
  const Environment environment = test::TableEnvironment({{"DEPLOYER_WORKDIR", "/w"}});
  EXPECT_EQ(FlagString(WorkdirFlag(), {false, environment}),
            "\n    --workdir value, --outdir value     (default: \"/w\")                   "
            " ($DEPLOYER_WORKDIR)\n"
            "          Directory storing intent and stage. Defaults to the current directory.");
  // The name and its padding fill 2 + 68 = 70 columns. The colour codes stand outside the padding,
  // so they take up none of it.
  EXPECT_EQ(FlagString({.Name = "a", .Kind = FlagKind::kBool, .Usage = " b "}, {true}),
            "\n    \33[32m-a" + std::string(68, ' ') + "\33[0m\n          b");

  EXPECT_EQ(WordWrap("a b c", 3), "a b\nc");
  // A word as long as the width gets a line break before it even at the start of the text.
  EXPECT_EQ(WordWrap("long a", 4), "\nlong\na");
  EXPECT_EQ(Indent("a\nb", 2), "  a\n  b");
}

TEST(Help, ColoursTheHeadingsOfTheProgramAlone) {
  const Flag plain = {.Name = "a"};
  const Flag filed = {.Name = "b", .Category = "MISC"};
  const HelpStyle color = {.Color = true};
  const std::string a = FlagString(plain, color);
  const std::string b = FlagString(filed, color);

  // The filed flag is given first, yet the flags without a category lead, and the repeated one is
  // printed twice.
  EXPECT_THAT(HelpText({.Version = "v1", .Flags = {filed, plain, plain}}, "p", color),
              testing::EndsWith("\33[33mGLOBAL OPTIONS:\33[0m\n   " + a + "\n   " + a +
                                "\n\n   \33[33mMISC\33[0m\n\n   " + b + "\n"));
  EXPECT_FALSE(Contains(HelpText({.Flags = {filed}}, "p c", color), "\33[33m"));
}

TEST(Logging, ChoosesTheFormat) {
  // Colour alone selects the terminal format, but an explicit logfmt wins over it. At level Warn
  // the Info line must vanish altogether.
  const std::pair<CLIConfig, const char*> cases[] = {
      {{}, "^t=.* lvl=info msg=hello\n$"},
      {{.Color = true}, "^\33\\[32mINFO "},
      {{.Format = FormatType::kTerminal}, "^INFO \\["},
      {{.Color = true, .Format = FormatType::kLogfmt, .Pid = true}, "msg=hello pid=[0-9]+\n$"},
      {{.Format = FormatType::kJSON}, R"("msg":"hello")"},
      {{.Level = log::LevelWarn}, "^$"},
  };
  for (const auto& [config, pattern] : cases) {
    const test::LogCapture capture;
    NewLogger(capture.Sink(), config).Info("hello");
    EXPECT_THAT(capture.Text(), ContainsRegex(pattern));
  }
}

TEST(Logging, ChildrenFollowAChangeOfLevel) {
  const auto handler = NewLogHandler(test::LogCapture().Sink(), {});
  // The child exists before the level changes, so it passes only if it follows the handler's level
  // and holds no copy.
  const log::Logger child = log::Logger(handler).With("a", 1);
  EXPECT_FALSE(child.Enabled(log::LevelDebug));

  handler->SetLogLevel(Must(LevelFromString("DBUG")));
  EXPECT_TRUE(child.Enabled(log::LevelDebug));
}

}  // namespace
}  // namespace cv::cli
