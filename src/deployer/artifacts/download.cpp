/*
 * Turns a locator or URL into an open Artifacts. A tag is resolved to a release's URL and digest,
 * a file URL is opened in place, and an http or https archive is fetched into memory, checked, and
 * unpacked into a fresh temporary directory. The Artifacts owns that directory and removes it
 * through Cleanup, either on request or when destroyed.
 */
#include "deployer/artifacts/download.h"

#include <cstdlib>

#include "base/text.h"
#include "crypto/digests.h"
#include "deployer/artifacts/untar.h"
#include "net/http.h"

namespace cv::deployer {
namespace {

/// An archive is held in memory, so that nothing is unpacked before its digest is known.
constexpr size_t kMaxArchiveSize = size_t{512} << 20;

/// The address as the errors about an archive name it: as a transport failure does, with the path
/// that names the archive but none of the credentials.
std::string Where(const URL& url) { return Quote(net::RedactURLKeepingPath(url.Text)); }

Status CheckStatus(const URL& url, const net::HTTPResponse& response) {
  if (response.StatusCode == 200) {
    return {};
  }
  return Errorf("Get {}: invalid status code {}", Where(url), response.Status);
}

Result<Bytes> Fetch(const Context& context, const URL& url, const DownloadProgressor& progress,
                    const Environment& environment) {
  Bytes archive;
  std::optional<TimePoint> last_report;
  const auto receive = [&](const net::HTTPResponse& response, ByteView piece) -> Status {
    // Tested for each piece, so that the body of an error page is never collected.
    CV_TRY(CheckStatus(url, response));
    // The archive never outgrows the limit, so the subtraction can't wrap. With 536,870,900 of the
    // 536,870,912 bytes held, a piece of 12 passes and one of 13 fails.
    if (piece.size() > kMaxArchiveSize - archive.size()) {
      return Errorf("archive is larger than {} bytes", kMaxArchiveSize);
    }
    Append(archive, piece);

    // An empty last_report lets the first piece through at once. The last piece gets no report of
    // its own if it follows another within a second.
    if (progress && (!last_report || context.Now() - *last_report > std::chrono::seconds(1))) {
      progress(std::ssize(archive), response.ContentLength);
      last_report = context.Now();
    }
    return {};
  };

  net::HTTPClient client(environment);
  // The status is tested again at the end, since a response without a body may never reach
  // `receive`.
  CV_TRY(CheckStatus(
      url, CV_TRY(client.Stream(context, {.URL = url.Text, .ShowsPath = true}, receive))));
  return archive;
}

Status CheckDigest(ByteView archive, std::string_view expected) {
  const Hash digest = crypto::Sha256(archive);
  if (digest != HexToHash(expected)) {
    return Errorf("archive has SHA-256 {:x}, expected {}", digest, expected);
  }
  return {};
}

Result<Path> MakeTemporaryDirectory(const Environment& environment) {
  const std::string parent = environment("TMPDIR").value_or("");
  // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
  // real name.
  std::string name = Path(parent.empty() ? "/tmp" : parent) / "cv-deployer-artifacts-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    return SystemError("mkdir " + name, errno);
  }
  return Path(name);
}

}  // namespace

Status Artifacts::Cleanup() {
  // Taking the path out first makes a second call do nothing, as when the destructor follows an
  // explicit cleanup. It also means that a failed removal isn't tried again. For a directory
  // opened in place the path is empty, and nothing is removed.
  const Path directory = std::exchange(temporary_, {});
  std::error_code failure;
  if (!directory.empty()) {
    std::filesystem::remove_all(directory, failure);
  }
  return failure ? SystemError("remove " + directory.native(), failure.value()) : Status();
}

void CleanUp(Artifacts& artifacts, const log::Logger& logger, std::string_view warning) {
  if (const Status removed = artifacts.Cleanup(); !removed) {
    logger.Warn(warning, "err", removed);
  }
}

DownloadProgressor LogProgress(log::Logger logger) {
  return [logger = std::move(logger)](int64_t current, int64_t total) {
    logger.Info("artifacts download progress", "current", current, "total", total);
  };
}

Result<Artifacts> DownloadArtifacts(const Context& context, const ArtifactsLocator& locator,
                                    const DownloadProgressor& progress,
                                    const Environment& environment) {
  if (!locator.IsTag()) {
    // The empty digest skips the check. A locator with neither tag nor URL gives an empty scheme,
    // which is refused as unsupported.
    return DownloadArtifacts(context, locator.URL.value_or(URL()), "", progress, environment);
  }
  const URL url = CV_TRY(StandardArtifactsURLForTag(locator.Tag, environment),
                         "failed to get standard artifacts URL for tag {}", locator.Tag);
  const Release release = CV_TRY(ReleaseFor(locator.Tag));
  return DownloadArtifacts(context, url, release.SHA256, progress, environment);
}

Result<Artifacts> DownloadArtifacts(const Context& context, const URL& url, std::string_view sha256,
                                    const DownloadProgressor& progress,
                                    const Environment& environment) {
  if (url.Scheme == "file") {
    return Artifacts(url.Path);
  }
  if (url.Scheme != "http" && url.Scheme != "https") {
    return ErrUnsupportedArtifactsScheme;
  }

  const Bytes archive =
      CV_TRY(Fetch(context, url, progress, environment), "failed to download artifacts");
  if (!sha256.empty()) {
    CV_TRY(CheckDigest(archive, sha256), "failed to verify artifacts");
  }

  const Path directory = CV_TRY(MakeTemporaryDirectory(environment), "failed to create temp dir");
  // Made before unpacking, so that each failure below removes the directory on return. The bundle
  // is read from the subdirectory, but the whole temporary directory is removed.
  Artifacts artifacts(directory / "forge-artifacts", directory);

  CV_TRY(gzip::CheckHeader(archive), "failed to create gzip reader for {}", Where(url));
  gzip::Reader unpacked(archive);
  CV_TRY(Untar(context, directory, unpacked), "failed to untar {}", Where(url));
  // Moving into the result empties the local's temporary path, so its destructor leaves the files
  // alone.
  return artifacts;
}

}  // namespace cv::deployer
