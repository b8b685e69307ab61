/*
 * Calls the cheatcodes as a script would, through ABI calls to VMAddr on a host, and checks their
 * results, their effect on the host and the wording of their failures. Most of these tests go
 * through Cheat(), which names the function and lets the C++ arguments choose the overload. The
 * clock test puts a manual clock under the host, so that sleeping needs a second thread to move
 * time on. The tests at the end call the text parsers and the JSON and TOML readers directly, with
 * no host.
 */
#include "script/cheatcodes/cheatcodes.h"

#include <thread>

#include "fixture.h"
#include "script/cheatcodes/documents.h"
#include "script/cheatcodes/text.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

namespace cv::script {
namespace {

using namespace std::literals;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;
using Texts = std::vector<std::string>;

class CheatcodesTest : public HostTest {
 protected:
  using HostTest::HostTest;

  // R is the type that the return data is decoded to; void suits calls of which just the success
  // matters.
  template <class R = void>
  Result<R> Cheat(std::string_view name, const auto&... arguments) {
    return Call<R>(VMAddr, name, arguments...);
  }
};

TEST_F(CheatcodesTest, AnswersExactlyTheDeclaredInterface) {
  const abi::ABI vm = Must(host_.Artifacts().ReadArtifact("Vm.sol", "Vm")).ABI;
  // Equal counts, together with an answer to each declared selector below, leave no room for an
  // undeclared operation.
  EXPECT_EQ(CheatCodesPrecompile::Operations().size(), vm.Methods.size());

  // Zeros decode as empty texts and lists, so every call reaches its cheatcode.
  const Bytes zeros(4 * HashLength);
  for (const auto& [name, method] : vm.Methods) {
    const evm::Outcome outcome = host_.ScriptBackendFn(VMAddr)(Concat(method.ID, zeros));
    if (outcome.Status) {
      EXPECT_EQ(outcome.Output.empty(), method.Outputs.empty()) << method.Sig;
      EXPECT_TRUE(method.Outputs.UnpackValues(outcome.Output).has_value()) << method.Sig;
    } else {
      // A cheatcode may well refuse zeros, but the message must carry its signature, which an
      // unknown selector would not produce.
      EXPECT_THAT(std::string(AsText(outcome.Output)), HasSubstr("ABI: " + Quote(method.Sig)));
    }
  }
}

TEST_F(CheatcodesTest, FailuresNameTheCheatcode) {
  EXPECT_THAT(Cheat("Difficulty", U256(1)),
              FailsWith(R"x(revert: failed to run Difficulty, ABI: "difficulty(uint256)", )x"
                        "err: execution reverted"));
  EXPECT_THAT(Cheat("ParseJson", "{}"s),
              FailsWith(R"x(revert: failed to run ParseJson_6a82600a, ABI: "parseJson(string)", )x"
                        "err: parseJson(string) is not supported"));
}

TEST_F(CheatcodesTest, ChangesBlockAndAccounts) {
  // The words run from the lowest, so this is 2^64 + 5. The timestamp keeps the low 64 bits, 5.
  EXPECT_OK(Cheat("Warp", U256(5, 1, 0, 0)));
  EXPECT_THAT(Cheat<U256>("GetBlockTimestamp"), Gives(5));
  EXPECT_OK(Cheat("ChainId", U256(10)));
  EXPECT_EQ(host_.ChainID(), 10);

  // The first reset brings the account into being with nonce 1. The second finds it with the hash
  // of empty code and sets 0.
  EXPECT_OK(Cheat("ResetNonce", kBob));
  EXPECT_EQ(host_.GetNonce(kBob), 1) << "an absent account has no code hash";
  EXPECT_OK(Cheat("ResetNonce", kBob));
  EXPECT_EQ(host_.GetNonce(kBob), 0);
}

TEST_F(CheatcodesTest, ReadsItsOwnEnvironment) {
  // The host has its own variables, so even a PATH set for the test process is not found.
  EXPECT_THAT(Cheat<std::string>("EnvString", "PATH"s),
              FailsWith(EndsWith(R"(environment variable "PATH" not found)")));

  host_.SetEnvVar("LIST", "1,,é");
  EXPECT_THAT(Cheat<Texts>("EnvString", "LIST"s, ","s), Gives(ElementsAre("1", "", "é")));
  // An empty delimiter splits into characters, not bytes: é stays whole although UTF-8 gives it
  // two.
  EXPECT_THAT(Cheat<Texts>("EnvString", "LIST"s, ""s), Gives(ElementsAre("1", ",", ",", "é")));
  // The default stands in for a missing variable alone. LIST is set, so its empty entry 1, counted
  // from zero, is an error.
  EXPECT_THAT(Cheat("EnvOr", "LIST"s, ","s, std::vector<bool>()),
              FailsWith(HasSubstr(R"(failed to parse entry 1 of envVar "LIST": failed parsing)")));
  EXPECT_THAT(Cheat("EnvOr", "LIST"s, U256(1)),
              FailsWith(HasSubstr(R"(failed to parse env var "LIST": )")));

  // The s suffix matters: it keeps the NUL, which a plain literal would end at.
  const std::array<std::string, 3> refused[] = {
      {"", "x", "env key must not be empty"},
      {"A=B", "x", "env key must not contain = sign"},
      {"A\0"s, "x", "env key must not contain NUL"},
      {"A", "x\0"s, "env value must not contain NUL"},
  };
  for (const auto& [name, value, message] : refused) {
    EXPECT_THAT(Cheat("SetEnv", name, value), FailsWith(EndsWith(message)));
    EXPECT_FALSE(host_.GetEnvVar(name));
  }
}

TEST_F(CheatcodesTest, SerializesMemberByMember) {
  // This sets the whole object "o"; the calls after it add or replace one member each, so b goes
  // from 0 to 2^100. Members come out in byte order, B before a, and <, > and & are escaped even
  // in JSON that was passed in.
  EXPECT_OK(Cheat("SerializeJson", "o"s, R"( {"c": [1, "&"], "b": 0} )"s));
  EXPECT_OK(Cheat("SerializeUint", "o"s, "b"s, U256(1) << 100));
  EXPECT_OK(Cheat("SerializeAddress", "o"s, "B"s, std::vector{kAlice}));
  EXPECT_THAT(Cheat<std::string>("SerializeString", "o"s, "a"s, "x<y"s),
              Gives(R"({"B":["0x00000000000000000000000000000000000a11ce"],"a":"x\u003cy",)"
                    R"("b":1267650600228229401496703205376,"c":[1,"\u0026"]})"));

  // Space around the value is trimmed and space within it is kept. The state is now an array, so
  // adding a member fails below.
  EXPECT_THAT(Cheat<std::string>("SerializeJson", "o"s, " [1, 2]\n"s), Gives("[1, 2]"));
  EXPECT_THAT(Cheat("SerializeJson", "o"s, "{"s), FailsWith(HasSubstr("invalid JSON value: ")));
  EXPECT_THAT(Cheat("SerializeBool", "o"s, "a"s, true),
              FailsWith(HasSubstr(R"(failed to decode existing JSON serializer state of "o")")));
}

TEST_F(CheatcodesTest, RefusesBadKeys) {
  // A key must lie from 1 to N - 1, where N is the order of the curve, and the two ends have
  // different messages.
  EXPECT_THAT(Cheat("Addr", U256(0)), FailsWith(EndsWith("invalid length, need 256 bits")));
  EXPECT_THAT(Cheat("Addr", U256::Max()), FailsWith(EndsWith("invalid private key, >=N")));

  const auto words = "legal winner thank year wave sausage worth useful legal winner thank yellow"s;
  // The index is appended to the path as it stands, without a slash: "m/x" and 3 give "m/x3".
  EXPECT_THAT(Cheat("DeriveKey", words, "m/x"s, 3U),
              FailsWith(HasSubstr("failed to derive key of path m/x3: ")));
  // A thirteenth word makes the phrase invalid, as BIP-39 allows 12, 15, 18, 21 or 24.
  EXPECT_THAT(Cheat("DeriveKey", words + " yellow", 3U),
              FailsWith(EndsWith("invalid mnemonic: mnemonic is invalid")));
}

TEST(Cheatcodes, GetCodeFollowsTheFile) {
  const test::TempDir dir;
  Must(MakeDirectories(dir / "A.sol"));
  Host host(log::Logger(), {StatDirFs(dir.Name())});
  Must(host.EnableCheats());

  std::function<Result<Bytes>(std::string)> get_code;
  Must(internal::HydrateField(get_code, "GetCode", host.ScriptBackendFn(VMAddr), {}));
  // The file is rewritten under a live host, and the second round must see the new code, not what
  // the first one read.
  for (const std::string code : {"0x01", "0x0203"}) {
    Must(WriteFile(dir / "A.sol/A.json", R"({"abi":[],"bytecode":{"object":")" + code + "\"}}"));
    EXPECT_THAT(get_code("A"), Gives(FromHex(code)));
    EXPECT_THAT(get_code("A.sol:A"), Gives(FromHex(code)));
  }

  std::filesystem::remove(dir / "A.sol/A.json");
  EXPECT_THAT(get_code("A"), FailsWith(HasSubstr("failed to open artifact")));
  // Without a colon the text is taken as a contract name, and the file name is derived from it by
  // adding ".sol".
  EXPECT_THAT(get_code("A.sol"), FailsWith(HasSubstr(R"("A.sol.sol/A.sol.json")")));
}

/// A base class, so that the clock is there before the host.
struct WithClock {
  test::ManualClock Clock;
};

class ClockTest : public WithClock, public CheatcodesTest {
 protected:
  ClockTest() : CheatcodesTest({.Lifetime = cv::Context(Clock)}) {}
};

TEST_F(ClockTest, SleepsAndTellsTheTime) {
  EXPECT_THAT(Cheat<U256>("UnixTime"), Gives(1'734'773'405'000));
  // Sleep blocks this thread, so another one has to advance the clock, and only once the sleeper
  // is waiting: time that passes earlier would not count for it.
  const std::jthread ticker([&] {
    Clock.AwaitSleepers(1, 250ms);
    Clock.Advance(250ms);
  });
  EXPECT_OK(Cheat("Sleep", U256(250)));
  EXPECT_THAT(Cheat<U256>("UnixTime"), Gives(1'734'773'405'250));
  // 2^64 milliseconds do not fit in 64 bits. The call fails without sleeping, so no ticker is
  // needed.
  EXPECT_THAT(Cheat("Sleep", U256(1) << 64), FailsWith(EndsWith("err: execution reverted")));
}

TEST(ParseText, ReadsIntegerLiterals) {
  // A leading zero means octal, so "010" is 8. An underscore may stand between digits or right
  // after a base prefix, as in "-0x_10".
  const std::pair<std::string_view, int> literals[] = {
      {"0", 0},   {"-0", 0},  {"+12", 12},  {"0X1f", 31},    {"010", 8},
      {"0o7", 7}, {"0_7", 7}, {"0b1_0", 2}, {"1_000", 1000}, {"-0x_10", -16},
  };
  for (const auto& [text, value] : literals) {
    EXPECT_THAT(ParseText<ABIInt256>(text), Gives(BigInt(value))) << text;
  }
  // "08" fails because 8 is no octal digit, and "0_x1" because the underscore splits the prefix.
  for (const std::string_view text : {"", "-", "0x", "08", "0b2", "_1", "1_", "1__0", "0_x1", " 1",
                                      "1 0", "--1", "0x-1", "1e3"}) {
    EXPECT_THAT(ParseText<ABIInt256>(text), FailsWith(HasSubstr(Quote(text)))) << text;
  }

  // An int256 runs from -2^255 to 2^255 - 1, so half itself is one too many, and 2^256 is the
  // first value to need 257 bits.
  const BigInt half = BigInt(1) << 255;
  EXPECT_OK(ParseText<ABIInt256>((half - 1).String()));
  EXPECT_THAT(ParseText<ABIInt256>(half.String()), FailsWith(EndsWith("out of int256 bounds")));
  EXPECT_THAT(ParseText<ABIInt256>((-half - 1).String()), Fails());
  EXPECT_THAT(ParseText<BigInt>((half * 2).String()), FailsWith(EndsWith("got 257 bits")));
  EXPECT_THAT(ParseText<BigInt>("-1"),
              FailsWith("value -1 is not a uint256, it has a negative sign"));
}

TEST(ParseText, ReadsBooleansAndHex) {
  EXPECT_THAT(ParseText<bool>("TRUE"), Gives(true));
  EXPECT_THAT(ParseText<bool>("Yes"), FailsWith("failed parsing \"Yes\" as type `bool`"));
  EXPECT_THAT(ParseText<Bytes>(""), FailsWith("empty hex string"));
  EXPECT_THAT(ParseText<Address>(""), FailsWith("hex string has length 0, want 40 for Address"));
  EXPECT_THAT(ParseText<Hash>("00"), FailsWith("hex string without 0x prefix"));
}

TEST(Documents, WalksKeyPaths) {
  const std::string json = R"({"a": {"b": 1, "c": 2}, "x": [{"y": {"z": 0}}, [{"w": 0}]]})";
  // ".x[1][0]" takes the second element of x, itself an array, and then its first element, whose
  // one name is w.
  const std::pair<std::string, Texts> found[] = {
      {"$", {"a", "x"}}, {".a", {"b", "c"}}, {".a.$", {"b", "c"}},
      {".x[0]", {"y"}},  {".x[0].y", {"z"}}, {".x[1][0]", {"w"}},
  };
  for (const auto& [key, names] : found) {
    EXPECT_THAT(ParseJsonKeys(json, key), Gives(names)) << key;
  }

  const std::pair<std::string, std::string> refused[] = {
      {"a", R"(key "a" is invalid. A key must be "$" or start with ".")"},
      {".a.b", "JSON value (Type number) is not an object"},
      {".a.b.c", "cannot read keys of value of type number"},
      {".a.d", R"(unknown key "d")"},
      {".a[3]", R"(expected string key, but got index in path: "3")"},
      {".$.a", "cannot continue query after $ sign"},
      {".x.y", R"(expected array index, but got string key in path: "y")"},
      {".x[2]", "index 2 larger than length 2"},
      {".x[0", R"(invalid query: "[0")"},
      {".x[-1]", "invalid index in query: "},
  };
  for (const auto& [key, message] : refused) {
    EXPECT_THAT(ParseJsonKeys(json, key), FailsWith(StartsWith(message))) << key;
  }

  // The header [a.b] belongs to the latest element of the array a, hence a[0].b. Unlike a JSON
  // path, a TOML path may lack the leading dot.
  EXPECT_THAT(ParseTomlKeys("[[a]]\n[a.b]\nc = 1", "a[0].b"), Gives(ElementsAre("c")));
  // Here the key is a plain member name rather than a path, so ".a" is not found. A null document
  // counts as an object without members, but an array is an error.
  EXPECT_THAT(KeyExistsJson(json, "a"), Gives(true));
  EXPECT_THAT(KeyExistsJson(json, ".a"), Gives(false));
  EXPECT_THAT(KeyExistsJson("null", "a"), Gives(false));
  EXPECT_THAT(KeyExistsJson("[]", "a"), Fails());
  EXPECT_THAT(KeyExistsToml("a.b = 1", "a"), Gives(true));
}

TEST(Documents, FindsAnAddressInTOML) {
  // The quoted name x.y is one key with a dot in it, which the path can reach with brackets and
  // quotes.
  const std::string toml = fmt::format("n = 1\ns = 'x'\n[a.'x.y']\nc = '{}'", Bytes2Hex(kBob));
  EXPECT_THAT(ParseTomlAddress(toml, R"(.a["x.y"].c)"), Gives(kBob));

  const std::pair<std::string, std::string> refused[] = {
      {"a.b", R"(key "a.b" not found in TOML)"}, {".s.b", R"(key ".s.b" is not a nested map)"},
      {"n", R"(key "n" is not a string)"},       {"s", R"(key "s" is not a valid address)"},
      {"[]", "should never get here"},
  };
  for (const auto& [key, message] : refused) {
    EXPECT_THAT(ParseTomlAddress(toml, key), FailsWith(message));
  }
  EXPECT_THAT(ParseTomlAddress("=", "a"), FailsWith(StartsWith("failed to parse TOML: ")));
}

}  // namespace
}  // namespace cv::script
