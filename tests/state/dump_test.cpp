/*
 * Dumps the accounts of a state as one JSON document, as lines, or into a collector, and checks
 * the text, the limits, the failures and the log. The tries hold hashes of addresses and slot
 * keys, so a dump needs stored preimages to name them; some tests take those away with Lose. The
 * fixture catches the log by replacing the default logger.
 */
#include <sstream>

#include "state/dump_json.h"
#include "state/fixture.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::state {
namespace {

using testing::ElementsAre;
using testing::Key;
using testing::Pair;
using testing::SizeIs;
using testing::UnorderedElementsAre;

class DumpTest : public StateTest {
 protected:
  // The members are initialised before this body runs, so previous_logger_ already holds the old
  // default.
  DumpTest() { log::SetDefault(logs_.Logger()); }
  // Restores the logger before logs_ is destroyed, since this body runs ahead of the members'
  // destructors.
  ~DumpTest() override { log::SetDefault(previous_logger_); }

  void StoreFiveAccounts() {
    for (uint64_t i = 1; i <= 5; ++i) {
      state_.SetNonce(BytesToAddress(Word(i)), i);
    }
    NextBlock();
  }

  log::Logger previous_logger_ = log::Root();
  test::LogCapture logs_;
};

TEST_F(DumpTest, WritesADocument) {
  state_.SetState(kAlice, Word(2), Word(0x100));
  // A zero slot isn't stored, so it doesn't appear below.
  state_.SetState(kAlice, Word(3), Hash());
  const Hash root = StoreAlice();

  EXPECT_THAT(
      DumpText(state_),
      Gives(fmt::format(R"({{
    "root": "{}",
    "accounts": {{
        "{}": {{
            "balance": "100",
            "nonce": 1,
            "root": "0x{}",
            "codeHash": "0x{}",
            "code": "0x6f6c64",
            "storage": {{
                "0x0000000000000000000000000000000000000000000000000000000000000001": "0b",
                "0x0000000000000000000000000000000000000000000000000000000000000002": "0100"
            }},
            "address": "0x00000000000000000000000000000000000a11ce",
            "key": "0x{}"
        }}
    }}
}})",
                        Bytes2Hex(root), kAlice.Hex(), Bytes2Hex(state_.GetStorageRoot(kAlice)),
                        Bytes2Hex(state_.GetCodeHash(kAlice)), Bytes2Hex(Keccak256(kAlice)))));
}

TEST_F(DumpTest, WritesLinesWithoutWhatIsSkipped) {
  const Hash root = StoreAlice();
  std::ostringstream out;
  ASSERT_OK(IterativeDump(state_, {.SkipCode = true, .SkipStorage = true}, out));

  EXPECT_EQ(out.str(), fmt::format(R"({{"root":"{}"}}
{{"balance":"100","nonce":1,"root":"{}","codeHash":"{}","address":"0x{}","key":"{}"}}
)",
                                   root, state_.GetStorageRoot(kAlice), state_.GetCodeHash(kAlice),
                                   Bytes2Hex(kAlice), Keccak256(kAlice)));
}

TEST_F(DumpTest, ResumesWhereMaxCutItShort) {
  StoreFiveAccounts();
  Dump first = Must(RawDump(state_, {.Max = 2}));
  // Next is where the first dump stopped. The three accounts left equal Max, and still Next comes
  // back empty, as nothing follows them.
  Dump rest = Must(RawDump(state_, {.Start = first.Next, .Max = 3}));

  EXPECT_THAT(first.Accounts, SizeIs(2));
  EXPECT_TRUE(rest.Next.empty());
  // merge leaves keys that first already has, so five accounts mean that the dumps neither overlap
  // nor leave a gap.
  first.Accounts.merge(rest.Accounts);
  EXPECT_THAT(first.Accounts, SizeIs(5));
}

TEST_F(DumpTest, NamesOrLeavesOutAnAccountWithoutPreimage) {
  state_.SetNonce(kBob, 1);
  StoreAlice();
  // Deletes the preimage, so Bob's address can't be told from its hash.
  Lose(Keccak256(kBob));

  EXPECT_THAT(Must(RawDump(state_)).Accounts,
              ElementsAre(Key(kAlice.Hex()), Key("pre(0x" + Bytes2Hex(Keccak256(kBob)) + ")")));
  EXPECT_THAT(Must(RawDump(state_, {.OnlyWithAddresses = true, .Max = 1})).Accounts,
              ElementsAre(Key(kAlice.Hex())));
  EXPECT_THAT(logs_.Text(), HasSubstr(R"("Dump incomplete due to missing preimages" missing=1)"));
}

TEST_F(DumpTest, ACommittedCopyNamesWhatItAndItsOriginalWrote) {
  const Hash root = StoreAlice();
  for (const bool hashed_first : {false, true}) {
    SCOPED_TRACE(hashed_first ? "copied after hashing" : "copied before hashing");
    StateDB original = Open(root);
    original.SetNonce(kBob, 1);
    original.SetState(kAlice, Word(2), Word(22));
    // Hashing moves Bob and slot 2 into the original's tries before the copy is made, so the copy
    // has to take their preimages along as well.
    if (hashed_first) {
      original.IntermediateRoot(true);
    }
    StateDB copy = original.Copy();
    copy.SetState(kAlice, Word(3), Word(33));

    // OnlyWithAddresses drops an account without a preimage, so a name that got lost would show.
    const Dump dump = Must(RawDump(Open(Must(copy.Commit(0, true))), {.OnlyWithAddresses = true}));
    EXPECT_THAT(dump.Accounts, UnorderedElementsAre(Key(kAlice.Hex()), Key(kBob.Hex())));
    EXPECT_THAT(dump.Accounts.at(kAlice.Hex()).Storage,
                UnorderedElementsAre(Pair(Word(1), Word(11)), Pair(Word(2), Word(22)),
                                     Pair(Word(3), Word(33))));
  }
}

TEST_F(DumpTest, IsNeverAPartialSuccess) {
  StoreAlice();
  const auto failure = [](const std::string& cause) {
    return FailsWith(HasSubstr("failed to dump account " + kAlice.String() + ": " + cause));
  };

  // The losses add up, and each dump names the latest: the code is read before the storage trie,
  // and that before a slot's preimage. Unlike an address, a slot key without its preimage fails
  // the dump.
  Lose(Keccak256(Word(1)));
  EXPECT_THAT(DumpText(state_, {.SkipCode = true}), failure("missing preimage of slot"));
  Lose(state_.GetStorageRoot(kAlice));
  EXPECT_THAT(DumpText(state_, {.SkipCode = true}), failure("missing trie node"));
  Lose(state_.GetCodeHash(kAlice));
  EXPECT_THAT(DumpText(state_), failure("can't load code hash"));
}

TEST_F(DumpTest, FailsAtAMissingPartOfTheAccountTrie) {
  StoreFiveAccounts();
  // Unlike a lost preimage, a lost trie node hides accounts, so the dump fails.
  LoseAccount(BytesToAddress(Word(3)));

  EXPECT_THAT(DumpText(state_), FailsWith(HasSubstr("missing trie node")));
}

TEST_F(DumpTest, LogsProgressEveryEightSeconds) {
  struct SlowCollector final : DumpCollector {
    test::ManualClock Clock;

    void OnRoot(const Hash&) override {}
    // Each account takes four seconds of made-up time. At 8 s the interval isn't exceeded yet, at
    // 12 s it is; counted from there, 20 s is again just 8, so one progress line appears.
    void OnAccount(DumpAccount) override { Clock.Advance(std::chrono::seconds(4)); }
  } collector;
  StoreFiveAccounts();
  ASSERT_OK(DumpToCollector(state_, collector, {}, collector.Clock));

  EXPECT_THAT(logs_.Text(), testing::MatchesRegex(".*started[^\n]*\n"
                                                  "[^\n]*in progress[^\n]*accounts=3 elapsed=12s\n"
                                                  "[^\n]*complete\" accounts=5 elapsed=20s\n"));
}

}  // namespace
}  // namespace cv::state
