#include <set>

#include "base/base64.h"
#include "base/documents.h"
#include "base/gzip.h"
#include "deployer/scripts/deploy_cvchain.h"
#include "deployer/standard.h"
#include "deployer/state/deploy_config.h"
#include "support/matchers.h"
#include "support/table_environment.h"

namespace cv::deployer {
namespace {

using testing::StartsWith;

constexpr Address kOwner = HexToAddress("0x0a");

TEST(Locator, ParsesItsThreeSchemesAndPrintsThemBack) {
  for (const char* text :
       {"tag://cv-contracts/v1.6.0", "tag://cv-contracts/v1.7.0-beta.1+l2-contracts",
        "file:///a%20b/c", "https://user:pass@host:1/a.tar.gz?v=1"}) {
    EXPECT_THAT(Must(ArtifactsLocator::UnmarshalText(text)).MarshalText(), Gives(text));
  }
  EXPECT_EQ(Must(ArtifactsLocator::UnmarshalText("file:///a%20b+c")).URL->Path, "/a b+c");
  EXPECT_EQ(Must(ArtifactsLocator::UnmarshalText("file://localhost/a")).URL->Path, "/a");
  EXPECT_THAT(ArtifactsLocator().MarshalText(), FailsWith("no URL, path or tag set"));

  const std::pair<std::string_view, std::string_view> refused[] = {
      {"", R"(unsupported scheme in "": a locator begins with tag://, file:// or https://)"},
      {"http://me:secret@host/a", R"(unsupported scheme in "http://***:***@host/a": a locator)"},
      {"FILE:///a", R"(unsupported scheme in "FILE:///a")"},
      {"cv-contracts/v1.6.0", R"(unsupported scheme in "cv-contracts/v1.6.0")"},
      {"file://build/release",
       R"(a file locator needs an absolute path, as in file:///path/to/artifacts: "file://build)"},
      {"file://", R"(needs an absolute path, as in file:///path/to/artifacts: "file://")"},
      {"file://me:secret@host/a",
       R"(needs an absolute path, as in file:///path/to/artifacts: "file://***:***@host/a")"},
      {"tag://tag://cv-contracts/v1.6.0", "invalid tag: tag://cv-contracts/v1.6.0"},
      {"tag://cv-contracts/v1.6.1", "unsupported tag: cv-contracts/v1.6.1"},
      {"https://me:secret@host/%zz", R"(parse "https://***:***@host/%zz": invalid URL)"},
      {"file:///a%00b", R"(a file locator's path contains a NUL: "file:///a%00b")"},
  };
  for (const auto& [text, message] : refused) {
    EXPECT_THAT(ArtifactsLocator::UnmarshalText(text), FailsWith(HasSubstr(message)));
  }
}

TEST(Locator, FindsAReleaseUnderItsBaseWithOrWithoutTheScheme) {
  const std::string archive =
      "/artifacts-v1-ee07c78c3d8d4cd8f7a933c050f5afeebaa281b57b226cc6f092b19de2a8d61f.tar.gz";
  const std::pair<std::string, std::string> bases[] = {
      {"host/r", "https://host/r" + archive},
      {"https://host/r/", "https://host/r" + archive},
      {"me:secret@host:1", "https://me:secret@host:1" + archive},
      {"https://me:secret@host", "https://me:secret@host" + archive},
  };
  for (const auto& [base, url] : bases) {
    const auto found = StandardArtifactsURLForTag(
        "cv-contracts/v1.6.0", test::TableEnvironment({{"DEPLOYER_RELEASE_BASE", base}}));
    EXPECT_EQ(Must(found).Text, url) << base;
  }

  const std::pair<std::string_view, std::string_view> refused[] = {
      {"http://me:secret@host",
       R"(DEPLOYER_RELEASE_BASE must be an https:// address or a host and path: "http://***:***@host")"},
      {"https://",
       R"(DEPLOYER_RELEASE_BASE must name a host, as in host/path or https://host/path: "https://")"},
      {"/", R"(must name a host, as in host/path or https://host/path: "/")"},
      {"/srv/x", R"(must name a host, as in host/path or https://host/path: "/srv/x")"},
      {"https:///x", R"(must name a host, as in host/path or https://host/path: "https:///x")"},
      {"https://me:secret@/x",
       R"(must name a host, as in host/path or https://host/path: "https://***:***@/x")"},
  };
  for (const auto& [base, message] : refused) {
    EXPECT_THAT(StandardArtifactsURLForTag(
                    "cv-contracts/v1.6.0",
                    test::TableEnvironment({{"DEPLOYER_RELEASE_BASE", std::string(base)}})),
                FailsWith(HasSubstr(message)))
        << base;
  }
}

TEST(Intent, CheckRefusesOrFillsIn) {
  Intent intent = {.DeploymentStrategy = {"Live"}};
  EXPECT_THAT(intent.Check(), FailsWith("deployment strategy must be 'live' or 'genesis'"));
  intent.DeploymentStrategy = {"live"};
  EXPECT_THAT(intent.Check(), FailsWith("l1ChainID must be set"));
  intent.L1ChainID = 10;
  EXPECT_THAT(
      intent.Check(),
      FailsWith("unsupported chain ID: 10: published releases are for chains 1 and 11155111 only"));
  intent.L1ChainID = 1;
  EXPECT_OK(intent.Check());
  intent.L1ContractsLocator = intent.L2ContractsLocator;
  EXPECT_THAT(intent.Check(), FailsWith(HasSubstr("l2-contracts' not found in standard versions")));

  intent.L1ContractsLocator = Must(ArtifactsLocator::UnmarshalText("file:///a"));
  EXPECT_THAT(intent.Check(), FailsWith("tessaranRoles must be set"));
  intent.TessaranRoles.emplace();
  EXPECT_THAT(intent.Check(), FailsWith("proxyAdminOwner must be set"));
  intent.TessaranRoles->ProxyAdminOwner = kOwner;
  EXPECT_OK(intent.Check());
  EXPECT_EQ(intent.TessaranRoles, (TessaranRoles{kOwner, kOwner, kOwner}));

  ChainIntent chain = {BigToHash(1)};
  chain.Roles = {.ProxyAdminOwner = kOwner, .UnsafeBlockSigner = kOwner};
  EXPECT_THAT(chain.Check(), FailsWith("batcher must be set"));
  EXPECT_EQ(chain.Roles.GovernanceTokenOwner, kOwner);
  EXPECT_THAT(intent.Chain(BigToHash(900)),
              FailsWith("chain 900 not found: the intent holds no chain"));
}

TEST(GzipData, KeepsTheTextItReadAndRefusesDamage) {
  const auto stored = [](ByteView bytes) { return Quote(base64::Encode(bytes)); };
  const std::string allocs = fmt::format(R"({{ "{:#x}": {{"balance": "0x5"}} }})", kOwner);
  const Bytes packed = gzip::Compress(AsBytes(allocs));

  const GzipData data = Must(json::Unmarshal<GzipData>(stored(packed)));
  EXPECT_EQ(data.Data().Accounts.at(kOwner).Balance, BigInt(5));
  EXPECT_THAT(json::Marshal(data), Gives(stored(packed)));

  const std::pair<std::string, const char*> damaged[] = {
      {R"("")", "failed to create gzip reader"},
      {"7", "failed to decode gzip data"},
      {R"("*")", "failed to decode gzip data"},
      {stored(ByteView(packed).first(packed.size() - 1)), "failed to decode gzip data"},
      {stored(gzip::Compress(AsBytes("[]"))), "failed to decode gzip data"},
  };
  for (const auto& [text, message] : damaged) {
    EXPECT_THAT(json::Unmarshal<GzipData>(text), FailsWith(StartsWith(message))) << text;
  }
}

Result<genesis::DeployConfig> ConfigFor(std::string_view global, std::string_view own,
                                        const Hash& id = BigToHash(901)) {
  const Intent intent = {.L1ChainID = 900,
                         .GlobalDeployOverrides = Must(toml::Unmarshal<Overrides>(global))};
  const ChainIntent chain = {.ID = id, .DeployOverrides = Must(toml::Unmarshal<Overrides>(own))};
  return CombineDeployConfig(intent, chain, {.TessaranDeployment = TessaranDeployment()}, {{}, id});
}

TEST(DeployConfig, LaysOverridesBetweenTheDefaultsAndWhatIsOnL1) {
  const genesis::DeployConfig config =
      Must(ConfigFor("l2BlockTime = 1\nmaxSequencerDrift = 9007199254740993\nl1ChainID = 5",
                     "l2BlockTime = 4\nl2GenesisBlockGasLimit = '0x10'"));
  EXPECT_EQ(config.L2BlockTime, 4);
  EXPECT_EQ(config.MaxSequencerDrift, 9007199254740993);
  EXPECT_EQ(config.L2GenesisBlockGasLimit, 16);
  EXPECT_EQ(config.L1ChainID, 900);

  const std::string ignored = fmt::format("unknown = 1\ndaChallengeProxy = '{}'", kOwner);
  EXPECT_THAT(ConfigFor(ignored, ""), Gives(Must(ConfigFor("", ""))));
  EXPECT_THAT(ConfigFor("l2GenesisBlockGasLimit = 16", ""),
              FailsWith(StartsWith("error merging global L2 overrides")));
  EXPECT_THAT(ConfigFor("", "", HexToHash("0x010000000000000005")),
              FailsWith("L2 chain ID 18446744073709551621 does not fit in 64 bits"));
}

TEST(Deployments, TakeEveryAddressFromTheOutputFieldOfTheirName) {
  scripts::DeployCVChainOutput output;
  uint8_t next = 1;
  ForEachField<scripts::DeployCVChainOutput>(
      [&](const auto& field) { field.Of(output) = BigToAddress(next++); });

  const auto chain =
      DeploymentOf<ChainDeployment, Renamed<&ChainDeployment::ProxyAdminAddress,
                                            &scripts::DeployCVChainOutput::CvChainProxyAdmin>>(
          output);
  EXPECT_EQ(chain.ProxyAdminAddress, output.CvChainProxyAdmin);
  EXPECT_EQ(chain.AddressManagerAddress, output.AddressManager);
  EXPECT_EQ(chain.DelayedWETHPermissionlessGameProxyAddress,
            output.DelayedWETHPermissionlessGameProxy);

  // Every field was filled, and no two from the same address.
  std::set<Address> taken;
  ForEachField<ChainDeployment>([&](const auto& field) { taken.insert(field.Of(chain)); });
  EXPECT_EQ(taken.size(), CountFields<ChainDeployment>());
  EXPECT_FALSE(taken.contains(Address()));
}

TEST(Standard, KnowsMainnetAndSepolia) {
  const ReleasesByTag mainnet = Must(StandardL1VersionsFor(1));
  EXPECT_EQ(mainnet.size(), 3);
  EXPECT_NE(mainnet.at("cv-contracts/v1.6.0").MIPS.Version, "");
  EXPECT_EQ(mainnet.at("cv-contracts/v1.3.0").MIPS.Version, "");
  EXPECT_EQ(Must(StandardL1VersionsFor(11155111)).size(), 1);
  EXPECT_EQ(Must(TessaranFor(11155111))->Config.L1.ChainID, 11155111);
  EXPECT_THAT(
      TessaranFor(5),
      FailsWith("unsupported chain ID: 5: published releases are for chains 1 and 11155111 only"));
}

}  // namespace
}  // namespace cv::deployer
