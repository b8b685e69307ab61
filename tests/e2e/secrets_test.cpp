#include "base/base64.h"
#include "e2e/live_runs.h"
#include "support/https_server.h"

namespace cv::test {
namespace {

constexpr const char* kPassword = "pa55word";
constexpr const char* kBasicCredentials = "bWU6cGE1NXdvcmQ";  // "me:pa55word" in base64.

// Where hosted nodes and signed download links carry their keys.
constexpr const char* kPathKey = "pathkey0";
constexpr const char* kQueryKey = "querykey0";

std::string WithPassword(std::string_view url) {
  return ReplaceAll(url, "://", fmt::format("://me:{}@", kPassword));
}

/// A node's URL as providers hand them out: a key in the path and one in the query.
std::string WithKeys(std::string_view url) {
  return fmt::format("{}/v3/{}?apikey={}", WithPassword(url), kPathKey, kQueryKey);
}

/// As much of that as the local node accepts, which serves no other path.
std::string WithQueryKey(std::string_view url) {
  return fmt::format("{}/?apikey={}", WithPassword(url), kQueryKey);
}

/// Runs the program with trace logging, a private key, and a password in every URL.
class Secrets : public testing::Test {
 protected:
  Secrets() {
    variables_["SSL_CERT_FILE"] = server_.Certificate();
    variables_["DEPLOYER_RELEASE_BASE"] = fmt::format("me:{}@{}", kPassword, server_.Host());
    l1_.Init(workdir_, "901", locator_);
  }

  /// Expects the exit status, and no secret in either output or in a file that the run wrote.
  void ExpectKept(int exit_status, Args args) const {
    SCOPED_TRACE(testing::PrintToString(args));
    args.insert(args.begin(), {"--log.level", "trace"});
    const std::map<Path, std::string> before = workdir_.Files();
    const Outcome outcome = workdir_.Run(args, variables_);
    EXPECT_EQ(outcome.ExitStatus, exit_status) << outcome.Err;

    ExpectNoneIn("the output", outcome.Out + outcome.Err);
    for (const auto& [path, content] : workdir_.Files()) {
      if (!before.contains(path) || before.at(path) != content) {
        ExpectNoneIn(path.native(), content);
      }
    }
  }

  void ExpectNoneIn(std::string_view place, std::string_view text) const {
    for (const std::string& secret :
         Args{l1_.Key(), kPassword, kBasicCredentials, kPathKey, kQueryKey}) {
      EXPECT_FALSE(Contains(text, secret)) << place << " holds " << secret;
    }
  }

  LiveChain l1_{11155111};
  HTTPSServer server_{
      {{fmt::format("/bundle?sig={}", kQueryKey), HTTPSServer::Reply(Workdir::ExampleArchive())},
       // A gateway that quotes what it was asked for.
       {fmt::format("/v3/{}?apikey={}", kPathKey, kQueryKey),
        HTTPSServer::Reply(fmt::format("Cannot POST /v3/{}?apikey={}", kPathKey, kQueryKey),
                           "404 Not Found")}}};
  std::string locator_ = WithPassword(server_.URL(fmt::format("/bundle?sig={}", kQueryKey)));
  Variables variables_ = l1_.Access(WithQueryKey(l1_.HTTP()));
  Workdir workdir_;
};

TEST_F(Secrets, AreKeptByEveryCommand) {
  ExpectKept(0, {"apply"});
  ExpectKept(0, {"apply", "--l1-rpc-url", WithQueryKey(l1_.WebSocket())});
  for (const char* document : {"genesis", "rollup"}) {
    ExpectKept(0, {"inspect", document, "901"});
    ExpectKept(0, {"inspect", document, "--outfile", "document.json", "901"});
  }
  ExpectKept(0, {"bootstrap", "cvcm", "--artifacts-locator", locator_, "--private-key", l1_.Key()});

  variables_["DEPLOYER_ARTIFACTS_LOCATOR"] = locator_;
  ExpectKept(0, {"apply", "--help"});
  ExpectKept(0, {"bootstrap", "cvcm", "--help"});

  std::filesystem::remove(workdir_ / "state.json");
  ExpectKept(0, {"init", "--l2-chain-ids", "901"});
}

TEST_F(Secrets, AreKeptByFailures) {
  const std::string schemeless = fmt::format("me:{}@host", kPassword);
  for (const std::string& base :
       {std::string("http://127.0.0.1:1"), std::string("ws://127.0.0.1:1"),
        std::string("ftp://host"), std::string("http://["), std::string("https://["),
        server_.URL("")}) {
    // A download's path names what it fetches, so only its query holds a key.
    const std::string download = fmt::format("{}/missing?sig={}", WithPassword(base), kQueryKey);
    ExpectKept(1, {"apply", "--l1-rpc-url", WithKeys(base)});
    ExpectKept(1, {"bootstrap", "cvcm", "--artifacts-locator", download});
  }
  ExpectKept(1, {"apply", "--l1-rpc-url", schemeless});
  // A proxy that the library can't use, whose address its error quotes.
  variables_["HTTPS_PROXY"] =
      fmt::format("socks9://me:{}@127.0.0.1:1/{}?{}", kPassword, kPathKey, kQueryKey);
  for (const char* node : {"https://node.invalid/", "wss://node.invalid/"}) {
    ExpectKept(1, {"apply", "--l1-rpc-url", node});
  }
  variables_.erase("HTTPS_PROXY");

  // Mistyped so that they would pass for the path of a socket.
  for (const std::string& mistyped :
       {fmt::format("node.example/v3/{}?apikey={}", kPathKey, kQueryKey),
        fmt::format("//{}/v3/{}", schemeless, kPathKey)}) {
    ExpectKept(1, {"apply", "--l1-rpc-url", mistyped});
  }
  ExpectKept(1, {"bootstrap", "cvcm", "--artifacts-locator", schemeless});

  // What the errors show instead.
  const Outcome refused =
      workdir_.Run({"apply", "--l1-rpc-url", WithKeys("http://127.0.0.1:1")}, variables_);
  EXPECT_THAT(refused.Err, HasSubstr(R"(Post "http://***:***@127.0.0.1:1/***?***": )"));
  const Outcome missing =
      workdir_.Run({"bootstrap", "cvcm", "--artifacts-locator",
                    fmt::format("{}/missing?sig={}", WithPassword(server_.URL("")), kQueryKey)},
                   variables_);
  EXPECT_THAT(missing.Err,
              HasSubstr(fmt::format(R"(Get "https://***:***@{}/missing?***": )", server_.Host())));
  ExpectKept(1, {"bootstrap", "cvcm", "--artifacts-locator", "tag://cv-contracts/v1.6.0"});

  for (const std::string& key : {"0X" + l1_.Key(), l1_.Key() + "00", l1_.Key() + "\n"}) {
    ExpectKept(1, {"apply", "--private-key", key});
  }

  // The line that the parser refuses is the one with the password.
  workdir_.Edit("intent.toml", locator_ + '"', locator_);
  ExpectKept(1, {"apply"});
}

/// `text` with each byte of base64 that a URL escapes escaped, in upper or lower case.
std::string Escaped(std::string_view text, bool lower = false) {
  std::string out(text);
  for (const auto& [c, escape] : {std::pair{"+", "%2B"}, {"/", "%2F"}, {"=", "%3D"}}) {
    out = ReplaceAll(out, c, lower ? ToLower(escape) : escape);
  }
  return out;
}

// A gateway's page of errors quotes the request's lines, with its Basic authorization in any form
// or cut short. The run ends after a few tries of its first read, sends nothing, and shows nothing
// of the user or the password, in its error or its log.
TEST(GatewayQuotes, ShowNothingOfTheCredentials) {
  const std::string_view users[][2] = {
      // As typed in the URL, and as sent; the password's base64 has each of "+", "/" and "=".
      {"opsuser:p%3E%3E%3E%3E%3E%3F%3E", "opsuser:p>>>>>?>"},
      {"opsuser:", "opsuser:"},
      {"tok3nXYZ", "tok3nXYZ:"},
  };
  // What the page shows in place of "Basic <credentials>".
  const std::pair<std::string_view, std::function<std::string(const std::string&)>> quotes[] = {
      {"as sent", [](const std::string& b) { return "Basic " + b; }},
      {"unpadded", [](const std::string& b) { return "Basic " + ReplaceAll(b, "=", ""); }},
      {"escaped", [](const std::string& b) { return "Basic%20" + Escaped(b); }},
      {"escaped in lower case", [](const std::string& b) { return "auth=" + Escaped(b, true); }},
      {"in JSON",
       [](const std::string& b) { return R"("Basic )" + ReplaceAll(b, "/", "\\/") + '"'; }},
      {"cut short", [](const std::string& b) { return "Basic " + b.substr(0, 10) + "..."; }},
      {"cut very short", [](const std::string& b) { return "BASIC " + b.substr(0, 3) + "..."; }},
      {"its start alone", [](const std::string& b) { return "[" + b.substr(0, 8) + "]"; }},
  };
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const std::string state = Must(ReadFile(workdir / "state.json"));
  for (const auto& [typed, sent] : users) {
    const std::string basic = base64::Encode(AsBytes(sent));
    const std::string user(sent.substr(0, sent.find(':')));
    const std::string password(sent.substr(sent.find(':') + 1));
    // Each of these would give away some of the user or the password.
    std::vector<std::string> secrets = {user, basic.substr(0, 6), Escaped(basic.substr(0, 6))};
    if (!password.empty()) {
      secrets.insert(secrets.end(), {password, std::string(typed.substr(typed.find(':') + 1))});
    }
    for (const auto& [name, quote] : quotes) {
      SCOPED_TRACE(fmt::format("{} {}", typed, name));
      FaultyProxy gateway(l1.HTTP(), {.Mishap = Mishap::kQuotesRequest,
                                      .Method = std::string(kEveryMethod),
                                      .Times = Fault::kForGood,
                                      .Quote = [&](const std::string& lines) {
                                        EXPECT_THAT(lines, HasSubstr("Basic " + basic + "\r\n"));
                                        return ReplaceAll(lines, "Basic " + basic, quote(basic));
                                      }});
      const LogCapture log;
      ManualClock clock;
      const TimePoint start = clock.Now();
      const Status run =
          ApplyThrough(clock, gateway,
                       {.L1RPCUrl = fmt::format("http://{}@{}", typed, gateway.Host()),
                        .Workdir = workdir.Name(),
                        .PrivateKey = l1.Key(),
                        .Logger = log.Logger()});
      const Duration took = clock.Now() - start;

      EXPECT_THAT(run,
                  FailsWith(HasSubstr(
                      "failed to get chain ID: 502 Bad Gateway: upstream failed for POST / ")));
      const std::string shown = testing::PrintToString(run) + log.Text();
      EXPECT_FALSE(Contains(shown, quote(basic))) << quote(basic);
      for (const std::string& secret : secrets) {
        EXPECT_FALSE(Contains(shown, secret)) << secret;
      }
      EXPECT_LT(took, std::chrono::seconds(10)) << "a few tries of the first read";
      EXPECT_EQ(l1.Mined(), 0);
      EXPECT_EQ(Must(ReadFile(workdir / "state.json")), state);
      testing::Test::RecordProperty(
          fmt::format("{} {}", typed, name),
          fmt::format("{} sent, {} reverted, {} ms on the clock", l1.Mined(), l1.Reverted(),
                      std::chrono::floor<std::chrono::milliseconds>(took).count()));
    }
  }
}

}  // namespace
}  // namespace cv::test
