#include "deployer/artifacts/locator.h"

#include <boost/url/parse.hpp>

#include "base/settings.h"
#include "base/text.h"
#include "net/http.h"

namespace cv::deployer {
namespace {

constexpr std::string_view kTagScheme = "tag://";

constexpr Release kL1Release = {
    .Tag = "cv-contracts/v1.6.0",
    .ContentHash = "ee07c78c3d8d4cd8f7a933c050f5afeebaa281b57b226cc6f092b19de2a8d61f",
    .SHA256 = settings::kL1ReleaseSHA256,
};

constexpr Release kL2Release = {
    .Tag = "cv-contracts/v1.7.0-beta.1+l2-contracts",
    .ContentHash = "40ca65dc738f0f5fbb05ec9ec953d9be94bc1c02a09fd871a36b152f6b36c1fe",
    .SHA256 = settings::kL2ReleaseSHA256,
};

Result<ArtifactsLocator> UnmarshalTag(std::string_view tag) {
  if (!tag.starts_with("cv-contracts/")) {
    return Errorf("invalid tag: {}", tag);
  }
  CV_TRY(ReleaseFor(tag));
  return ArtifactsLocator{.Tag = std::string(tag)};
}

/// A directory is named by its absolute path: in "file://build/release" the authority "build"
/// would be taken for a host, and the directory looked for at "/release".
Result<ArtifactsLocator> UnmarshalFile(std::string_view text) {
  deployer::URL url = CV_TRY(deployer::URL::Parse(text));
  const std::string_view host = boost::urls::parse_uri_reference(text)->encoded_host();
  if ((!host.empty() && host != "localhost") || !url.Path.starts_with('/')) {
    return Errorf("a file locator needs an absolute path, as in file:///path/to/artifacts: {}",
                  Quote(net::RedactURLKeepingPath(text)));
  }
  // The path goes to the system as a C string, which would end at the NUL.
  if (url.Path.find('\0') != std::string::npos) {
    return Errorf("a file locator's path contains a NUL: {}",
                  Quote(net::RedactURLKeepingPath(text)));
  }
  return ArtifactsLocator{.URL = std::move(url)};
}

/// The archives' address without a slash at its end. The setting may name the scheme, which is
/// then "https"; a base "https://host/path" is not the host "https".
Result<std::string> ReleaseBase(const Environment& environment) {
  const std::string setting = settings::ReleaseBase(environment);
  std::string_view base = setting;
  if (base.empty()) {
    return Errorf(
        "no release base is set: set DEPLOYER_RELEASE_BASE to the host and path of the release "
        "archives, or use a file:// or https:// locator");
  }

  constexpr std::string_view kHTTPS = "https://";
  if (base.starts_with(kHTTPS)) {
    base.remove_prefix(kHTTPS.size());
  } else if (Contains(base, "://")) {
    return Errorf("DEPLOYER_RELEASE_BASE must be an https:// address or a host and path: {}",
                  Quote(net::RedactURLKeepingPath(base)));
  }
  while (base.ends_with('/')) {
    base.remove_suffix(1);
  }
  // A base such as "/srv/x" or "https:///x" would send its first segment, or the archive's
  // name, to the resolver as a host.
  std::string address = fmt::format("{}{}", kHTTPS, base);
  const auto parsed = boost::urls::parse_uri(address);
  if (parsed && parsed->encoded_host().empty()) {
    return Errorf(
        "DEPLOYER_RELEASE_BASE must name a host, as in host/path or https://host/path: {}",
        Quote(net::RedactURLKeepingPath(setting)));
  }
  return address;
}

}  // namespace

Result<URL> URL::Parse(std::string_view text) {
  const auto url = boost::urls::parse_uri_reference(text);
  if (!url) {
    return Errorf("parse {}: invalid URL{}", Quote(net::RedactURLKeepingPath(text)),
                  Contains(text, " ") ? ": write a blank in it as %20" : "");
  }
  return URL{.Text = std::string(text), .Scheme = url->scheme(), .Path = url->path()};
}

void URL::HideSecrets() { Text = net::RedactURLKeepingPath(Text); }

Result<ArtifactsLocator> ArtifactsLocator::UnmarshalText(std::string_view text) {
  if (text.starts_with(kTagScheme)) {
    return UnmarshalTag(text.substr(kTagScheme.size()));
  }
  if (text.starts_with("https://")) {
    return ArtifactsLocator{.URL = CV_TRY(deployer::URL::Parse(text))};
  }
  if (text.starts_with("file://")) {
    return UnmarshalFile(text);
  }
  return Errorf("unsupported scheme in {}: a locator begins with tag://, file:// or https://",
                Quote(net::RedactURLKeepingPath(text)));
}

Result<std::string> ArtifactsLocator::MarshalText() const {
  if (URL) {
    return URL->Text;
  }
  if (IsTag()) {
    return std::string(kTagScheme) + Tag;
  }
  return Errorf("no URL, path or tag set");
}

ArtifactsLocator DefaultL1ContractsLocator() { return {.Tag = std::string(kL1Release.Tag)}; }
ArtifactsLocator DefaultL2ContractsLocator() { return {.Tag = std::string(kL2Release.Tag)}; }

Result<Release> ReleaseFor(std::string_view tag) {
  for (const Release& release : {kL1Release, kL2Release}) {
    if (release.Tag == tag) {
      return release;
    }
  }
  return Errorf("unsupported tag: {}", tag);
}

Result<URL> StandardArtifactsURLForTag(std::string_view tag, const Environment& environment) {
  const Release release = CV_TRY(ReleaseFor(tag));
  const std::string base = CV_TRY(ReleaseBase(environment));
  return URL::Parse(fmt::format("{}/artifacts-v1-{}.tar.gz", base, release.ContentHash));
}

}  // namespace cv::deployer
