/*
 * Runs contracts through the script host and checks what comes back: results, revert messages,
 * logs and dumped accounts. WithScript deploys a script and binds its functions to the
 * std::function fields of a record described by CV_RECORD; LoadContract gives just an address,
 * which the fixture's Call then uses. What WithScript and WithPrecompileAtAddress give undoes
 * itself at the end of its scope, so some tests use inner blocks to look at the host afterwards.
 * The last tests add source maps, which put file positions into the logged frames.
 */
#include <thread>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "evm/errors.h"
#include "fixture.h"
#include "state/state_db.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace cv::script {
namespace {

using testing::ContainsRegex;
using testing::IsEmpty;
using testing::StartsWith;

// The field's name and type give the signature to call: Run with a string becomes run(string).
struct Parity {
  std::function<Status(std::string)> Run;
};
CV_RECORD(Parity, CV_FIELD(Run));

struct Visitable {
  std::function<Status()> Visit;
};
CV_RECORD(Visitable, CV_FIELD(Visit));

struct Witness : Visitable {
  std::function<Result<Address>(U256)> Senders;
  std::function<Result<std::tuple<Address, Address>>()> Callers;
  std::function<Status()> Refuse;
  std::function<Status()> Unbound;
};
CV_RECORD(Witness, CV_GROUP(Visitable), CV_FIELD(Senders), CV_FIELD(Callers), CV_FIELD(Refuse),
          CV_FIELD(Unbound).NoGetter());

struct Settings {
  uint64_t Answer = 42;
};
CV_RECORD(Settings, CV_FIELD(Answer));

TEST_F(HostTest, LeavesTheSameAccountsAsForge) {
  const test::TempDir dir;
  const std::string dump = dir / "dump.json";
  // Forge runs the same script first, and its dump of the accounts is the measure. The path goes
  // to the script as the argument of run.
  const test::Outcome forge =
      test::RunForge(kProject, {"script", "script/Parity.s.sol", "--sig", "run(string)", dump});
  ASSERT_EQ(forge.ExitStatus, 0) << forge.Out << forge.Err;
  const auto expected = Must(json::Unmarshal<chain::ForgeAllocs>(Must(ReadFile(dump))));
  // Keeps the comparison from passing on two empty dumps.
  ASSERT_EQ(expected.Accounts.size(), 7);

  ASSERT_OK(Must(WithScript<Parity>(host_, "Parity.s.sol", "Parity")).Run("unused"));
  EXPECT_EQ(Must(json::Marshal(Must(host_.StateDump()), {.Indent = true})),
            Must(json::Marshal(expected, {.Indent = true})));
}

TEST_F(HostTest, BindsFunctionsToAScript) {
  const Address address = crypto::CreateAddress(ScriptDeployer, 0);
  {
    const Script<Witness> witness = Must(WithScript<Witness>(host_, "Targets.sol", "Witness"));
    EXPECT_EQ(host_.GetLabel(address), "Witness");
    EXPECT_FALSE(witness.Unbound);

    host_.SetTxOrigin(kBob);
    EXPECT_OK(witness.Visit());
    EXPECT_THAT(witness.Senders(0), Gives(kBob));
    EXPECT_THAT(witness.Callers(), Gives(std::tuple(kBob, kBob)));
    EXPECT_THAT(witness.Refuse(), FailsWith("revert: refused"));
    EXPECT_THAT(Call(address, "Missing"), FailsWith("execution reverted"));
    EXPECT_THAT(Call<U256>(address, "Visit"), FailsWith(StartsWith("failed to convert output")));
    EXPECT_EQ(host_.GetNonce(kBob), 0);
  }
  // The bindings end with the block, and the script's code goes with them.
  EXPECT_EQ(host_.State().GetCodeSize(address), 0);

  // The ABI is checked while binding, so a record that doesn't fit fails before a call is made.
  EXPECT_THAT(
      WithScript<Parity>(host_, "Targets.sol", "Witness"),
      FailsWith(R"x(failed to make bindings: cannot hydrate bindings field "Run": function )x"
                R"x(Run with signature "run(string)" is invalid: failed ABI check)x"));
  EXPECT_THAT(WithScript<Parity>(host_, "None.sol", "None"),
              FailsWith(StartsWith("could not load script artifact: failed to open artifact")));
}

// A script's call that reverts with a custom error of any contract of the bundle names it with
// its arguments; data that none matches is shown as it is.
TEST_F(HostTest, TellsARevertWithTheErrorsOfTheBundle) {
  const Address reverter = Must(host_.LoadContract("Reverts.sol", "Reverter"));
  EXPECT_THAT(Call(reverter, "Expire"), FailsWith("revert: Expired(deadline: 100, now: 130)"));
  EXPECT_THAT(Call(reverter, "Garble"), FailsWith("revert with data 0xdeadbeef"));
}

TEST_F(HostTest, OnlyScriptsMayExceedTheCodeSizeLimit) {
  const test::TempDir dir;
  Must(WriteFile(dir / "Large.json", R"({"abi": [{"type": "function", "name": "visit"}],
                                         "bytecode": {"object": "0x6160015ff3"}})"));
  // The init code in this directory gives more code than a contract may have. A script may exceed
  // that limit; LoadContract keeps to it.
  Host host(log_.Logger(), {StatDirFs(dir.Name())});

  EXPECT_TRUE(WithScript<Visitable>(host, ".", "Large").has_value());
  EXPECT_THAT(host.LoadContract(".", "Large"),
              FailsWith("failed to create contract, return: 00000000000000000000..., "
                        "err: max code size exceeded"));
}

// A creation that fails for the size of its code leaves the revert that it causes without data;
// the host says why, where nothing ran after it and every frame passed it on.
TEST_F(HostTest, SaysWhenARevertComesOfCodeOverTheSize) {
  const Address creator = Must(host_.LoadContract("Targets.sol", "Creator"));
  // A contract's own nonce starts at 1, so its first creation has the address of nonce 1. Code of
  // 24576 bytes is still allowed, and one more is too many.
  const std::string too_large = fmt::format(
      "the constructor of {} gives 24577 bytes of code, over the 24576 bytes that the chain "
      "takes for one contract",
      crypto::CreateAddress(creator, 1));
  EXPECT_THAT(Call(creator, "Make", U256(24577)), FailsWith(too_large));
  // Here the creator catches the failure and reverts with words of its own, which take precedence.
  EXPECT_THAT(Call(creator, "MakeOrSay", U256(24577)), FailsWith("revert: caught"));
  // Something ran after the failed creation, so the size is no longer given as the cause.
  EXPECT_THAT(Call(creator, "MakeThenFail", U256(24577)), FailsWith("execution reverted"));
  EXPECT_OK(Call(creator, "Make", U256(24576)));
  // A bare revert without an oversized creation must not inherit the explanation of an earlier
  // call.
  EXPECT_THAT(Call(creator, "Fail"), FailsWith("execution reverted"));
}

// Init code over EIP-3860's limit ends the frame that creates it for want of gas; the host names
// the size and the limit.
TEST_F(HostTest, NamesTheLimitOfInitCode) {
  const Address creator = Must(host_.LoadContract("Targets.sol", "Creator"));
  EXPECT_THAT(Call(creator, "MakeFromInit", U256(49153)),
              FailsWith("a creation can't run: its init code has 49153 bytes, over the 49152 bytes "
                        "that EIP-3860 allows for one creation (out of gas: max initcode size "
                        "exceeded: size 49153)"));
  EXPECT_OK(Call(creator, "MakeFromInit", U256(49152)));
}

TEST_F(HostTest, BindsARecordUntilItsCleanup) {
  const Address address = host_.NewScriptAddress();
  Settings settings;
  {
    const Cleanup bound = Must(WithPrecompileAtAddress(host_, address, settings));
    EXPECT_THAT(Call<uint64_t>(address, "Answer"), Gives(42));
    EXPECT_EQ(host_.GetLabel(address), "Settings");
    EXPECT_THAT(WithPrecompileAtAddress(host_, address, settings),
                FailsWith("already have existing precompile override at " + address.Hex()));
  }
  EXPECT_FALSE(host_.HasPrecompileOverride(address));
  EXPECT_TRUE(host_.State().Empty(address));
  // The first address is free again but isn't given out twice: the count goes on to nonce 1.
  EXPECT_EQ(host_.NewScriptAddress(), crypto::CreateAddress(ScriptDeployer, 1));
}

TEST_F(HostTest, DumpsAllButItsOwnAccounts) {
  Settings settings;
  const Cleanup bound = Must(WithPrecompileAtAddress(host_, HexToAddress("0x5e7"), settings));
  const auto script = Must(WithScript<Visitable>(host_, "Targets.sol", "Witness"));
  // The precompile and the script are both in place at this point, and neither is dumped.
  EXPECT_THAT(Must(host_.StateDump()).Accounts, IsEmpty());

  chain::ForgeAllocs allocs = {{
      {kAlice, {.Code = {0x00}, .Storage = {{MaxHash, HexToHash("01")}}, .Balance = 5, .Nonce = 2}},
      {kBob, {.Balance = BigInt(U256::Max())}},
  }};
  ASSERT_OK(host_.ImportState(allocs));
  EXPECT_THAT(host_.StateDump(), Gives(allocs));
  // 2^256 is one more than a balance can hold. The next dump shows that nothing of the account was
  // changed, the nonce of 1 included.
  EXPECT_THAT(host_.ImportAccount(kBob, {.Balance = BigInt(1) << 256, .Nonce = 1}),
              FailsWith("overflow"));
  EXPECT_THAT(host_.StateDump(), Gives(allocs));

  host_.Wipe(kAlice);
  allocs.Accounts.erase(kAlice);
  EXPECT_THAT(host_.StateDump(), Gives(allocs));
  EXPECT_OK(script.Visit());

  host_.SetNonce(ScriptDeployer, UINT64_MAX);
  EXPECT_THAT(host_.StateDump(), FailsWith(HasSubstr("too large")));
}

TEST_F(HostTest, MakesUpBlockHashes) {
  // Returns blockhash(1).
  ASSERT_OK(host_.ImportAccount(kBob, {.Code = FromHex("6001405f5260205ff3")}));
  // The EVM gives a hash only for blocks before the current one, so asking for block 1 needs the
  // host to be at 2.
  ASSERT_OK(Call(VMAddr, "Roll", U256(2)));
  // The made-up hash is Keccak-256 of the block number as eight big-endian bytes, filled up with
  // zeros to 32: 1 << 192 puts the 1 in the eighth byte.
  EXPECT_THAT(Call<Hash>(kBob, "Any"), Gives(Keccak256(U256ToHash(U256(1) << 192))));
}

TEST_F(HostTest, SurvivesCreate2WithoutOperands) {
  EXPECT_THAT(host_.Create(kBob, FromHex("5ff5")), FailsWith(HasSubstr("stack underflow")));
  EXPECT_THAT(log_.Text(), HasSubstr("revertData=0x "));
  // A frame left behind by the failure would put later calls at a wrong depth.
  EXPECT_THAT(host_.Calls().Frames(), IsEmpty());
}

TEST(Host, NoScriptExhaustsStackOrMemory) {
  Host host(log::Logger(), ProjectArtifacts());
  const auto run = [&](std::string_view code) {
    Must(host.ImportAccount(kBob, {.Code = FromHex(code)}));
    return host.ScriptBackendFn(kBob)({}).Status;
  };

  // Counts its frames in slot 0, and calls itself.
  EXPECT_OK(run("5f546001015f555f5f5f5f5f305af1"));
  // Depths 0 to 1024 make 1025 frames. The call beyond them only fails in its caller, so the run
  // as a whole succeeds, as long as the host's own stack holds that many nested frames.
  EXPECT_EQ(host.State().GetState(kBob, {}), U256ToHash(1025));

  // Reads memory at 64 GiB, which its gas would pay for.
  EXPECT_THAT(run("64100000000051"), FailsWith(HasSubstr("out of gas")));
}

TEST(Host, CancellationEndsAnEndlessScript) {
  const cv::Context lifetime;
  Host host(log::Logger(), ProjectArtifacts(), {}, {.Lifetime = lifetime});

  // Cancellation may come before the script starts or while it loops; both have to end it. Being
  // declared last, the thread is joined before the host and the context go.
  const std::jthread canceller([&] { lifetime.Cancel(); });
  EXPECT_THAT(host.Create(kBob, FromHex("5b5f56")), FailsWith(ErrCanceled));
}

class SourceMapsTest : public HostTest {
 protected:
  SourceMapsTest() : HostTest({.SourceMaps = SourceMapFS{StatDirFs(test::ForgeDir(kProject))}}) {}

  /// Where `statement` begins, as "src/File.sol:line:column".
  static std::string PositionOf(const std::string& path, std::string_view statement) {
    const std::string source = Must(ReadFile(test::ForgeDir(kProject) / path));
    // The last occurrence counts, and the statement has to occur in the file.
    const std::string before = source.substr(0, source.rfind(statement));
    // The column is the distance from the newline before, so the first character of a later line
    // has column 1.
    return fmt::format("{}:{}:{}", path, std::ranges::count(before, '\n') + 1,
                       before.size() - before.rfind('\n'));
  }
};

TEST_F(SourceMapsTest, RevertShowsWhereEachFrameStands) {
  // Has to come before the contract gets its label, as the label is what links the source map to
  // it.
  ASSERT_OK(host_.RememberOnLabel("witness", "Targets.sol", "Witness"));
  const Address frames = Must(host_.LoadContract("Frames.s.sol", "Frames"));

  EXPECT_THAT(Call(frames, "NestedRevert"), FailsWith("revert: refused"));
  const std::string outer = PositionOf("script/Frames.s.sol", "witness.refuse()");
  const std::string inner = PositionOf("src/Targets.sol", "revert(");
  // The space after the position keeps column 1 from matching 12.
  EXPECT_THAT(log_.Text(), ContainsRegex("callframe depth=1 [^\n]* callsite=" + outer + " "));
  EXPECT_THAT(log_.Text(), ContainsRegex("depth=2 [^\n]* callsite=" + inner + " label=witness"));
  EXPECT_THAT(log_.Text(), HasSubstr(R"(msg="recent jump" depth=2)"));
  EXPECT_THAT(log_.Text(), HasSubstr(R"(err="execution reverted" revertMsg=refused depth=1)"));

  EXPECT_THAT(host_.RememberOnLabel("x", "A.sol", "A"),
              FailsWith(R"(failed to read artifact A.sol (contract A) for label "x")"));
}

}  // namespace
}  // namespace cv::script
