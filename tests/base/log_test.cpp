/*
 * Sends log entries through the terminal, logfmt and JSON handlers and compares the exact text
 * they leave in a capture. The fixture fixes the time zone and the time of the entries, so that
 * the expected lines are the same on any machine. The last tests go through the global default
 * logger, which has to be put back afterwards.
 */
#include "base/hash.h"
#include "base/log/terminal_handler.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/matchers.h"

namespace cv::log {
namespace {

using namespace std::chrono_literals;

class Log : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The expected lines contain clock times, so the local zone must be known. The C library takes
    // up the change on tzset.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  static Entry Deployed(const auto&... items) {
    // The extra 42ms show which formats print milliseconds.
    return {test::ManualClock().Wall() + 42ms, LevelInfo, "Deployed", internal::AttrsOf(items...)};
  }

  test::LogCapture capture_;
};

TEST_F(Log, TerminalLinesAlignTheirValues) {
  const auto handler = TerminalHandler(capture_.Sink(), false).WithAttrs({{"stage", "init"}});
  handler->Handle(Deployed("k", 12345, "last", "a"));
  // The same handler must write both lines, since it remembers how wide the value of k was: 123 is
  // padded to the five places of 12345. The last value gets no padding.
  handler->Handle(Deployed("k", 123, "last", ""));
  TerminalHandler(capture_.Sink(), true).Handle({Deployed().Time, LevelWarn, "a=b"});

  // The message is filled up to 40 places when attributes follow, here 8 letters and 32 spaces.
  const std::string start = "INFO [12-21|09:30:05.042] Deployed" + std::string(32, ' ');
  EXPECT_EQ(capture_.Text(), start + " stage=init k=12345 last=a\n" +  //
                                 start + " stage=init k=123   last=\n" +
                                 "\x1b[33mWARN \x1b[0m[12-21|09:30:05.042] \"a=b\"\n");
}

TEST_F(Log, TerminalValues) {
  // Separators start at six digits, so -99999 stays bare. A hash shows its first and last three
  // bytes. Quoting escapes a newline but leaves the backslash in the other text single.
  const std::pair<Value, std::string_view> cases[] = {
      {ValueOf(-99999), "-99999"},
      {ValueOf(-100000), "-100,000"},
      {ValueOf(U256(1) << 64), "18,446,744,073,709,551,616"},
      {ValueOf(0.5), "0.500"},
      {ValueOf(std::optional<BigInt>()), "<nil>"},
      {ValueOf(1500ms), "1.5s"},
      {ValueOf(MaxHash), "ffffff..ffffff"},
      {ValueOf(R"(a \b)"), R"("a \b")"},
      {ValueOf(Errorf("no!\n")), R"("no!\n")"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(FormatValue(value), text);
  }
}

TEST_F(Log, MachineFormats) {
  const Entry entry = Deployed("n", 100000, "big", BigInt(7), "text", "a b", "ok", true);
  LogfmtHandler(capture_.Sink())->Handle(entry);
  JSONHandler(capture_.Sink())->Handle(entry);
  // Logfmt drops the milliseconds that JSON keeps. JSON writes the BigInt as a string, but the
  // plain integer as a number.
  EXPECT_EQ(capture_.Text(),
            "t=2024-12-21T09:30:05+0000 lvl=info msg=Deployed n=100000 big=7 text=\"a b\" ok=true\n"
            R"({"t":"2024-12-21T09:30:05.042Z","lvl":"info","msg":"Deployed",)"
            R"("n":100000,"big":"7","text":"a b","ok":true})"
            "\n");
}

TEST_F(Log, RootFiltersByLevelAndKeepsDanglingKeys) {
  // Made before the sink is installed, this logger does not pick it up later, so even its error is
  // lost.
  const Logger early = New("made", "early");
  SetDefault(Logger(LogfmtHandler(capture_.Sink(), LevelInfo)));
  early.Error("dropped");
  Debug("dropped");
  // The key a has no value. It gets a nil and the line gains a LOG_ERROR note instead of being
  // dropped.
  New("stage", "init").Warn("kept", "a");
  // The default is global and would outlive capture_, which ends with this test.
  SetDefault(Logger());

  EXPECT_THAT(capture_.Text(),
              testing::MatchesRegex("t=[^ ]* lvl=warn msg=kept stage=init a=<nil> LOG_ERROR="
                                    "\"Normalized odd number of arguments by adding nil\"\n"));
}

TEST(LogDeathTest, CritExitsEvenWhenNothingIsWritten) {
  // The exit happens in a child process, so the test run goes on.
  EXPECT_EXIT(Crit("lost"), testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace cv::log
