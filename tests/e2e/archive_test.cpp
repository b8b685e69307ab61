/*
 * Runs the program against a local HTTPS server that hands out artifact archives, and checks what
 * it makes of good, missing, damaged and hostile ones. Variables point the program to the server's
 * certificate, to a temporary directory and to the base address for tags. After a run the tests
 * look for the right state or message, for a password that leaked, and for files left in the
 * temporary directory.
 */
#include "deployer/artifacts/locator.h"
#include "e2e/expectations.h"
#include "support/https_server.h"
#include "support/tar.h"

namespace cv::test {
namespace {

// Flips the lowest bit of one byte in a copy, so the caller's text stays whole. The index must lie
// within the text.
std::string Flipped(std::string text, size_t index) {
  text[index] ^= 1;
  return text;
}

TEST(Archive, ServesAsABundleByURLAndByTag) {
  const std::string path =
      "/r/artifacts-v1-ee07c78c3d8d4cd8f7a933c050f5afeebaa281b57b226cc6f092b19de2a8d61f.tar.gz";
  const HTTPSServer server({
      {path, HTTPSServer::Reply(Workdir::ExampleArchive())},
      {"/moved", HTTPSServer::Reply("", "302 Found", "Location: " + path + "\r\n")},
  });
  const TempDir temporary;
  const Variables variables = {{"SSL_CERT_FILE", server.Certificate()},
                               {"TMPDIR", temporary.Name()},
                               {"DEPLOYER_RELEASE_BASE", server.Host() + "/r"}};

  // A run from the bundle on disk gives the state dump that both downloads must reproduce.
  const Workdir local;
  local.Init("901");
  local.Output({"apply"});

  // The first locator carries a password and reaches the archive through a redirect; the second
  // becomes an address by way of DEPLOYER_RELEASE_BASE.
  for (const std::string& locator :
       Args{"https://me:secret@" + server.Host() + "/moved", "tag://cv-contracts/v1.6.0"}) {
    const Workdir workdir;
    workdir.Init("901", locator);
    EXPECT_THAT(workdir.Output({"apply"}, variables), HasSubstr("artifacts download progress"));
    EXPECT_TRUE(workdir.State().L1StateDump == local.State().L1StateDump);
    EXPECT_FALSE(Contains(workdir.Read("state.json"), "me:secret"));
    EXPECT_TRUE(is_empty(temporary.Name()));
  }
}

TEST(Archive, NeedsAReleaseBaseForATagAndACertificateThatIsTrusted) {
  const Workdir workdir;
  workdir.Init("901", "tag://cv-contracts/v1.6.0");
  // An empty variable counts as unset.
  ExpectRefusal(workdir, {"apply"}, "set DEPLOYER_RELEASE_BASE", {{"DEPLOYER_RELEASE_BASE", ""}});

  // Has no replies. The run just below isn't given its certificate, so it must fail on the
  // connection; the last run trusts it and gets as far as the 404.
  const HTTPSServer server({});
  const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "certificate",
                                        {{"DEPLOYER_RELEASE_BASE", "me:secret@" + server.Host()}});
  EXPECT_THAT(outcome.Out + outcome.Err, testing::Not(HasSubstr("secret")));

  // The base may name its scheme; an archive that isn't there is named, but not the password.
  const std::string missing = fmt::format(
      R"(failed to download artifacts: Get "https://***:***@{}/r/artifacts-v1-{}.tar.gz": )"
      "invalid status code 404 Not Found",
      server.Host(), Must(deployer::ReleaseFor("cv-contracts/v1.6.0")).ContentHash);
  // The base ends in a slash here, yet the address in the message has just one before the
  // archive's name.
  ExpectRefusal(workdir, {"apply"}, missing,
                {{"DEPLOYER_RELEASE_BASE", "https://me:secret@" + server.Host() + "/r/"},
                 {"SSL_CERT_FILE", server.Certificate()}});
}

TEST(Archive, AHostileOrDamagedOneLeavesNothingBehind) {
  const auto reply = [](std::string_view body) { return HTTPSServer::Reply(body); };
  // The absolute name and the link among the cases both lead here, so an entry that escaped would
  // show up in this directory.
  const TempDir temporary;
  // Offsets into this text: the header of "a" takes 512 bytes and its 2000 bytes of data are
  // padded to 2048, so the header of "b" starts at 2560. A flip there spoils that header, a cut at
  // 1024 ends inside the data of "a", and a cut at 2560 leaves no header to follow.
  const std::string tar = Tar({{"a", std::string(2000, 'a')}, {"b", "b"}});
  // Gzip ends with a checksum and a length of 4 bytes each: cutting 4 bytes loses the length, and
  // a flip 8 from the end spoils the checksum.
  const std::string good = Gzip(tar);

  // The huge entry claims 2^35 bytes, or 32 GiB, but brings none, so the refusal has to go by the
  // claimed size.
  const std::pair<std::string, std::string_view> cases[] = {
      {reply(TarGz({{"../evil", "x"}})), "invalid file path: ../evil"},
      {reply(TarGz({{"a/../../evil", "x"}})), "invalid file path: a/../../evil"},
      {reply(TarGz({{temporary / "evil", "x"}})), "failed to create file"},
      {reply(TarGz({{"link", "", '2', temporary.Name()}, {"link/evil", "x"}})), "not a directory"},
      {reply(TarGz({{.Name = "huge", .ClaimedSize = uint64_t{1} << 35}})), "unpacks to more than"},
      {reply("<html>not an archive</html>"), "failed to create gzip reader for {}: gzip: invalid"},
      {reply(""), "failed to create gzip reader for {}: "},
      {reply(Gzip("not a tar")), "failed to untar {}: failed to read tar header"},
      {reply(Gzip(Flipped(tar, 2560))), "failed to read tar header"},
      {reply(Gzip(tar.substr(0, 1024))), "failed to write file"},
      {reply(Gzip(tar.substr(0, 2560))), "unexpected EOF"},
      {reply(good.substr(0, good.size() - 4)), "truncated or corrupt"},
      {reply(Flipped(good, good.size() - 8)), "truncated or corrupt"},
      {reply(good).substr(0, 100), "failed to download artifacts: Get"},
      {HTTPSServer::Reply(good, "404 Not Found"), "Get {}: invalid status code 404 Not Found"},
      {HTTPSServer::Reply("", "302 Found", "Location: http://127.0.0.1:1/\r\n"), "\"http\""},
  };
  // An error that is about the archive names its address, "{}" here, without the password.
  for (const auto& [answer, message] : cases) {
    const HTTPSServer server({{"/", answer}});
    const Workdir workdir;
    workdir.Init("901", "https://me:secret@" + server.Host() + "/");

    const std::string where = Quote("https://***:***@" + server.Host() + "/");
    const Outcome outcome =
        ExpectRefusal(workdir, {"apply"}, fmt::format(fmt::runtime(message), where),
                      {{"SSL_CERT_FILE", server.Certificate()}, {"TMPDIR", temporary.Name()}});
    EXPECT_THAT(outcome.Err, testing::Not(HasSubstr("secret")));
    EXPECT_TRUE(is_empty(temporary.Name())) << message;
  }
}

}  // namespace
}  // namespace cv::test
