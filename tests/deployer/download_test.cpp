/*
 * Downloads a small tar.gz from a local HTTPS server and checks how it is unpacked, verified,
 * reported on and removed. The fixture serves the archive and passes an environment that names the
 * server's certificate and a private temporary directory, so a test can see what a download leaves
 * on disk.
 */
#include "deployer/artifacts/download.h"

#include "base/gzip.h"
#include "crypto/digests.h"
#include "support/https_server.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/table_environment.h"
#include "support/tar.h"

namespace cv::deployer {
namespace {

using test::HTTPSServer;

class Download : public testing::Test {
 protected:
  Result<Artifacts> Get(std::string_view sha256 = "", const DownloadProgressor& progress = {}) {
    return DownloadArtifacts(Context(clock_), Must(URL::Parse(server_.URL("/a"))), sha256, progress,
                             environment_);
  }

  const std::string content_ = std::string(100'000, 'x');
  // The names are spelled unevenly on purpose: once cleaned, forge-artifacts/./A.json reads as
  // A.json and /forge-artifacts/x/../B.json as B.json below the artifacts' root.
  const std::string archive_ = test::TarGz({
      {.Name = "./forge-artifacts/", .Type = '5'},
      {.Name = "forge-artifacts/./A.json", .Content = content_},
      {.Name = "/forge-artifacts/x/../B.json", .Content = "b"},
      {.Name = "forge-artifacts/link", .Type = '2', .Target = "/etc/passwd"},
  });
  test::ManualClock clock_;
  test::TempDir temporary_;
  // Members initialise in declaration order: the server needs archive_, and the environment below
  // needs both the server and temporary_.
  HTTPSServer server_{{{"/a", HTTPSServer::Reply(archive_)}}};
  Environment environment_ = test::TableEnvironment(
      {{"SSL_CERT_FILE", server_.Certificate()}, {"TMPDIR", temporary_.Name()}});
};

// The inner scope ends the life of the artifacts, whose destruction has to empty the temporary
// directory.
TEST_F(Download, UnpacksBelowATemporaryDirectoryAndRemovesIt) {
  {
    const Artifacts artifacts = Must(Get());
    EXPECT_THAT(artifacts.FS().Read("A.json"), Gives(content_));
    EXPECT_THAT(artifacts.FS().Read("B.json"), Gives("b"));
    // The link's entry reads as empty, not as the content of its target.
    EXPECT_THAT(artifacts.FS().Read("link"), Gives(""));
    EXPECT_FALSE(is_empty(temporary_.Name()));
  }
  EXPECT_TRUE(is_empty(temporary_.Name()));
}

TEST_F(Download, ChecksTheDigest) {
  // The digest covers the compressed bytes as served, not the tar inside.
  EXPECT_OK(Get(Bytes2Hex(crypto::Sha256(AsBytes(archive_)))));
  EXPECT_THAT(Get(std::string(64, '0')), FailsWith(HasSubstr("archive has SHA-256")));
}

TEST_F(Download, ReportsTheFirstBytesAndThenOnceASecond) {
  // Stored without compression, the archive arrives in several pieces.
  const std::string large(AsText(gzip::Compress(AsBytes(test::Tar({{"a", content_}})), 0)));
  const HTTPSServer server({{"/", HTTPSServer::Reply(large)}});

  int reports = 0;
  const auto progress = [&](int64_t, int64_t total) {
    EXPECT_EQ(total, large.size());
    ++reports;
  };
  EXPECT_OK(DownloadArtifacts(Context(clock_), Must(URL::Parse(server.URL("/"))), "", progress,
                              test::TableEnvironment({{"SSL_CERT_FILE", server.Certificate()}})));
  // The manual clock never advances here, so later pieces fall within the first report's second
  // and add none.
  EXPECT_EQ(reports, 1);
}

TEST_F(Download, LeavesALocalDirectoryAloneAndRefusesOtherSchemes) {
  const ArtifactsLocator local = {Must(URL::Parse("file://" + temporary_.Name().native()))};
  // Cleanup succeeds for a file URL too, but must leave the caller's directory in place.
  EXPECT_OK(Must(DownloadArtifacts(Context(), local)).Cleanup());
  EXPECT_TRUE(exists(temporary_.Name()));

  EXPECT_THAT(DownloadArtifacts(Context(), {Must(URL::Parse("ftp://host/a"))}),
              FailsWith(ErrUnsupportedArtifactsScheme));
}

}  // namespace
}  // namespace cv::deployer
