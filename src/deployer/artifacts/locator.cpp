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

}  // namespace

Result<URL> URL::Parse(std::string_view text) {
  const auto url = boost::urls::parse_uri_reference(text);
  if (!url) {
    return Errorf("parse {}: invalid URL", Quote(net::RedactURL(text)));
  }
  return URL{.Text = std::string(text), .Scheme = url->scheme(), .Path = url->path()};
}

void URL::HidePassword() {
  const auto parsed = boost::urls::parse_uri_reference(Text);
  if (parsed && parsed->has_password()) {
    const auto password = parsed->encoded_password();
    Text.replace(password.data() - Text.data(), password.size(), "***");
  }
}

Result<ArtifactsLocator> ArtifactsLocator::UnmarshalText(std::string_view text) {
  if (text.starts_with(kTagScheme)) {
    return UnmarshalTag(text.substr(kTagScheme.size()));
  }
  if (text.starts_with("file://") || text.starts_with("https://")) {
    return ArtifactsLocator{.URL = CV_TRY(deployer::URL::Parse(text))};
  }
  return Errorf("unsupported scheme");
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
  const std::string base = settings::ReleaseBase(environment);
  if (base.empty()) {
    return Errorf(
        "no release base is set: set DEPLOYER_RELEASE_BASE to the host and path of the release "
        "archives, or use a file:// or https:// locator");
  }
  return URL::Parse(fmt::format("https://{}/artifacts-v1-{}.tar.gz", base, release.ContentHash));
}

}  // namespace cv::deployer
