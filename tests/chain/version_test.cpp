/*
 * Checks how protocol versions are printed, read from JSON and ranked, and how the library's
 * version follows from its tag.
 */
#include "chain/version.h"

#include "base/json/decode.h"
#include "chain/protocol_version.h"
#include "support/matchers.h"

namespace cv::chain {
namespace {

ProtocolVersion Version(uint32_t major, uint32_t minor, uint32_t patch, uint32_t pre_release = 0) {
  return ProtocolVersionV0{{}, major, minor, patch, pre_release}.Encode();
}

TEST(ProtocolVersion, ShowsItsBuildAsTextWhereItCan) {
  EXPECT_EQ(Version(3, 1, 0, 2).String(), "v3.1.0-2");
  EXPECT_EQ((ProtocolVersionV0{{'r', 'c', '-', '1'}}.Encode().String()), "v0.0.0+rc-1");
  // A build that starts with a dot is shown as hex over its full eight bytes, so 2e61 is followed
  // by twelve zeros.
  EXPECT_EQ((ProtocolVersionV0{{'.', 'a'}}.Encode().String()), "v0.0.0+0x2e61000000000000");
  EXPECT_EQ(CVStackSupport().MarshalText(), fmt::format("0x{:040}{:024}", 8, 0));
}

TEST(ProtocolVersion, IsReadAsTheTextOfAHash) {
  const auto read = [](std::string text) {
    return json::Unmarshal<ProtocolVersion>(std::move(text));
  };
  EXPECT_THAT(read(Quote(CVStackSupport().MarshalText())), Gives(CVStackSupport()));
  EXPECT_THAT(read("null"), Gives(ProtocolVersion()));
  EXPECT_THAT(read(R"("0x01")"), FailsWith(HasSubstr("Hash")));
}

TEST(ProtocolVersion, RanksAPreReleaseBeforeItsRelease) {
  using enum ProtocolVersionComparison;
  // The results fit a pre-release that ranks just under its release: 1.2.3-1 trails 1.2.3 by a
  // patch yet leads 1.2.2, and 2.0.0-1 still counts within major 1, so it leads 1.9.9 by a minor
  // version.
  EXPECT_EQ(Version(1, 2, 3, 1).Compare(Version(1, 2, 3)), OutdatedPatch);
  EXPECT_EQ(Version(1, 2, 3, 1).Compare(Version(1, 2, 2)), AheadPrerelease);
  EXPECT_EQ(Version(2, 0, 0, 1).Compare(Version(1, 9, 9)), AheadMinor);
  EXPECT_EQ(Version(UINT32_MAX, 0, 0).Compare(Version(1, 0, 0)), InvalidVersion);
  // An empty operand is reported before an invalid one.
  EXPECT_EQ(Version(UINT32_MAX, 0, 0).Compare({}), EmptyVersion);
}

TEST(LibraryVersion, ComesFromTheTag) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "untagged"},
      {"v1.2", "untagged"},
      {"v1.2.3", "1.2.3-stable"},
      {"v1.2.3-rc.1+abc", "1.2.3-rc.1"},
  };
  for (const auto& [tag, text] : cases) {
    EXPECT_EQ(LibraryVersion::FromTag(tag).VersionWithMeta(), text);
  }
}

}  // namespace
}  // namespace cv::chain
