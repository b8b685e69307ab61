/*
 * Loads chain registries from file trees held in memory and checks what comes out of them. The
 * fixture keeps the files in a map that a test edits before it calls Load, and it gathers the
 * loader's notices in a list. The two TOML documents are shared: the federation's fork times meet
 * the chain's own times when a registry is loaded, while the later tests parse the chain document
 * alone, without that merging. The last tests turn to packed bytecode files and to the registry
 * that is built in.
 */
#include "genesis/registry/registry.h"

#include "base/gzip.h"
#include "base/json/encode.h"
#include "fixture.h"
#include "genesis/registry/bytecodes.h"
#include "support/manual_clock.h"

namespace cv::registry {
namespace {

using rollup::ChainNames;
using testing::ElementsAre;

// These fork times are picked to fall on both sides of the two times in kChain, 100 for
// tessaran_time and 120 for l2_time. Changing one of them changes which case
// LoadsFederationsAndTheirChains covers.
constexpr std::string_view kFederation = R"(
  name = "Test"
  tolvek_time = 90
  sarnic_time = 120
  pannor_time = 150
  vostel_time = 160
  l1 = {chain_id = 5, public_rpc = "http://l1.example"}
)";

// The table named unknown must not stop the parser, since each test that uses this document
// expects it to load. The lower-case addresses and the upper-case 0xAB let a later test see how
// the values are written back.
constexpr std::string_view kChain = R"(
  name = "Alpha"
  chain_id = 10
  standard_chain_candidate = true
  tessaran_time = 100
  vostel_time = 86400
  unknown = {key = 1}
  corvane = {eip1559_elasticity = 6}
  [genesis]
    l2_time = 120
    extra_data = "0xAB"
    system_config = {batcherAddress = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266", gasLimit = 7}
  [addresses]
    Guardian = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266"
    AddressManager = "0x0000000000000000000000000000000000000001"
)";

class RegistryTest : public testing::Test {
 protected:
  // Builds a new tree from files_ as it stands at the call, so a test can edit the map and load
  // again. Notices are appended and not cleared between loads.
  Result<Registry> Load(const Environment& environment = test::Variables()) {
    return Registry::Load(FileTree(files_), environment,
                          [&](std::string_view line) { notices_.emplace_back(line); });
  }

  // The entries that read "not TOML" would fail the load if they were parsed. They pin what is
  // passed over: a file beside the network directories, semver.toml, and what lies in a directory
  // whose own name ends in .toml.
  FileTree::Files files_ = {
      {"configs/README.md", "not TOML"},
      {"configs/sepolia/tessaran.toml", kFederation},
      {"configs/sepolia/semver.toml", "not TOML"},
      {"configs/sepolia/old.toml/ignored.toml", "not TOML"},
      {"configs/sepolia/alpha.toml", kChain},
      {"configs/sepolia/beta.toml", "name = 'Beta'\nchain_id = 9\ntessaran_level = 1"},
      {"configs/sepolia-dev-0/tessaran.toml", kFederation},
  };
  std::vector<std::string> notices_;
};

TEST_F(RegistryTest, LoadsFederationsAndTheirChains) {
  const Registry registry = Must(Load());
  // ElementsAre checks the order too: 10 from alpha.toml comes before 9 from beta.toml, so the
  // list is not sorted by ID.
  EXPECT_THAT(registry.Tessarans.at("sepolia").ChainIDs, ElementsAre(10, 9));
  EXPECT_EQ(registry.Tessarans.at("sepolia-dev-0").Config.L1.ChainID, 5U);

  const ChainConfig& alpha = registry.CVChains.at(10);
  EXPECT_EQ(alpha.Identifier(), "sepolia/alpha");
  // The pointer leads into the chain stored in the registry and is not to a copy, so it must not
  // outlive the registry. An unknown ID gives null.
  EXPECT_EQ(registry.Addresses(10), &alpha.Addresses);
  EXPECT_EQ(registry.GenesisSystemConfigs(10)->GasLimit, 7U);
  EXPECT_EQ(registry.Addresses(11), nullptr);

  // Alpha joins at 100 and starts at 120. Tolvek at 90 lies before the joining time and is not
  // taken over; Sarnic at 120 is not later than the start and becomes 0, active from genesis;
  // Pannor at 150 is taken as it is; Vostel keeps the chain's own 86400 instead of 160. Beta has
  // no tessaran_time and inherits no Pannor time.
  EXPECT_EQ(alpha.TolvekTime, std::nullopt);
  EXPECT_EQ(alpha.SarnicTime, 0U);
  EXPECT_EQ(alpha.PannorTime, 150U);
  EXPECT_EQ(alpha.VostelTime, 86400U);
  EXPECT_EQ(registry.CVChains.at(9).PannorTime, std::nullopt);

  ChainNames names = {{"1", "mainnet"}};
  // Names are added to the caller's map under the chain ID in decimal, and the entry already there
  // stays.
  registry.AddNetworkNames(names);
  EXPECT_EQ(names, (ChainNames{{"1", "mainnet"}, {"10", "Alpha"}, {"9", "Beta"}}));
}

TEST_F(RegistryTest, RefusesMalformedDocuments) {
  // Each document stands in for gamma.toml while the other files stay valid, so the message comes
  // from that document. An address needs exactly 40 digits, whereas extra_data may have any whole
  // number of bytes: three digits make one whole byte, hence the "expected 2". The last case is
  // well formed and fails because alpha.toml already holds ID 10.
  const std::pair<std::string_view, std::string> cases[] = {
      {"tessaran_level = 2", "invalid or unspecified tessaran level 2"},
      {"=", "failed to decode chain config sepolia/gamma.toml: "},
      {"batch_inbox_addr = '0X00'", R"(expected 0x prefix, but got "0X00")"},
      {"batch_inbox_addr = '0x123'", "expected 40 hex chars, but got 3 char input"},
      {"genesis.extra_data = '0x123'", "expected 2 hex chars, but got 3 char input"},
      {"genesis.extra_data = '0xzz'", "invalid hex"},
      {"name = 'Gamma'\nchain_id = 10",
       R"(found chain config "Gamma" in tessaran target "sepolia" with chain ID 10 conflicts with chain "Alpha")"},
  };
  for (const auto& [document, message] : cases) {
    files_["configs/sepolia/gamma.toml"] = document;
    EXPECT_THAT(Load(), FailsWith(HasSubstr(message)));
  }

  // gamma.toml still holds the duplicate ID here, yet the error is about the federation's file, so
  // that file is read before the chains are compared.
  files_.erase("configs/sepolia/tessaran.toml");
  EXPECT_THAT(Load(), FailsWith(HasSubstr("failed to read tessaran config: ")));
  files_.clear();
  EXPECT_THAT(Load(), FailsWith(HasSubstr("failed to read tessaran dir: ")));
}

TEST_F(RegistryTest, TakesEndpointsFromVariables) {
  // Both loads see the same RPC variable and differ in CODEGEN alone. A value of "1" keeps the URL
  // from the file; an empty value counts as not set, and the variable wins.
  const auto endpoint = [&](const std::string& codegen) {
    const auto variables =
        test::Variables({{"CIRCLE_CI_SEPOLIA_RPC", "http://ci"}, {"CODEGEN", codegen}});
    return Must(Load(variables)).Tessarans.at("sepolia-dev-0").Config.L1.PublicRPC;
  };

  EXPECT_EQ(endpoint("1"), "http://l1.example");
  EXPECT_EQ(endpoint(""), "http://ci");
  // The list covers both loads. Its two lines match the two federations of the second load,
  // sepolia and sepolia-dev-0, which share one document.
  EXPECT_EQ(notices_, std::vector<std::string>(2, "Using env var for sepolia rpc"));
}

TEST(RegistryChain, WritesAndLooksUpAddresses) {
  const ChainConfig chain = Must(ParseChainConfig(kChain));
  const json::Value written = Must(json::ToValue(chain));
  // Addresses are written in checksum case although they were read in lower case, and names
  // without an address are left out.
  EXPECT_EQ(written["Addresses"].String(),
            R"({"AddressManager":"0x0000000000000000000000000000000000000001",)"
            R"("Guardian":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"})");
  EXPECT_EQ(written["l2_chain_id"].Text(), "10");
  EXPECT_EQ(written["corvane"]["eip1559Elasticity"].Text(), "6");
  EXPECT_EQ(written["genesis"]["extra_data"].Text(), "0xab");

  const AddressList& list = chain.Addresses;
  EXPECT_THAT(list.AddressFor("Guardian"), Gives(chain.Genesis.SystemConfig.BatcherAddr));
  // MIPS is a known name that has no address in this chain, while TessaranConfig is not a name the
  // list knows, so the errors differ. The two spaces before MIPS belong to the message.
  EXPECT_THAT(list.AddressFor("MIPS"), FailsWith("no address or zero address specified for  MIPS"));
  EXPECT_THAT(list.AddressFor("TessaranConfig"), FailsWith("no such name TessaranConfig"));
}

TEST(RegistryChain, IsPromotedCheckedAndCommented) {
  const test::ManualClock clock;
  ChainConfig chain = Must(ParseChainConfig(kChain));
  EXPECT_EQ(chain.GenerateTOMLComments().size(), 3U);
  // 86400 seconds are exactly one day after the epoch, which gives midnight on 2 January.
  EXPECT_EQ(chain.GenerateTOMLComments().at("vostel_time"), "# Fri 2 Jan 1970 00:00:00 UTC");

  // The promoted chain replaces the old one and is no longer a candidate, so a second promotion
  // fails at the first condition. Setting the flag again gets past it and reaches the next one,
  // the chain's level.
  chain = Must(chain.PromoteToStandard(clock));
  EXPECT_THAT(chain.PromoteToStandard(clock),
              FailsWith("can only promote standard candidate chains"));
  chain.StandardChainCandidate = true;
  EXPECT_THAT(chain.PromoteToStandard(clock), FailsWith("can only promote frontier chains"));

  // Tests the edge of the comparison: a Pannor time equal to TessaranTime does not count as active
  // yet, and one second less does.
  chain.PannorTime = chain.TessaranTime;
  EXPECT_FALSE(chain.IsPannor(clock));
  *chain.PannorTime -= 1;
  EXPECT_TRUE(chain.IsPannor(clock));

  EXPECT_OK(chain.CheckDataAvailability());
  EXPECT_EQ(chain.DataAvailabilityType, "eth-da");
  chain.AltDA = AltDAConfig();
  EXPECT_THAT(chain.CheckDataAvailability(), FailsWith(HasSubstr("missing required altDA field")));
  // The check also fills in DataAvailabilityType. It replaces the earlier "eth-da" even though the
  // call fails on the missing field, so a failed check still leaves the chain changed.
  EXPECT_EQ(chain.DataAvailabilityType, "alt-da");
}

TEST(Bytecodes, AreUnpackedAndMayBeMissingButNotDamaged) {
  const Bytes code = {0x60, 0x00};
  const Bytes packed = gzip::Compress(code);
  const std::string path = fmt::format("extra/bytecodes/{}.bin.gz", kCreate2DeployerCodeHash);
  const auto store = [&](std::string_view content) {
    return FileTree(FileTree::Files{{path, content}});
  };

  EXPECT_THAT(LoadCreate2DeployerCode(store(AsText(packed))), Gives(code));
  // Fifteen bytes keep gzip's fixed ten-byte header whole and cut into what follows, so the damage
  // shows while unpacking and not as a missing file.
  EXPECT_THAT(LoadCreate2DeployerCode(store(AsText(packed).substr(0, 15))),
              FailsWith(gzip::ErrCorrupt));
  // A missing file means empty code for this loader, while LoadContractBytecode below reports the
  // same situation as an error.
  EXPECT_THAT(LoadCreate2DeployerCode(FileTree(FileTree::Files())), Gives(Bytes()));
  // The tree does hold a file, but under the deployer's hash, so the look-up by MaxHash finds
  // nothing to open.
  EXPECT_THAT(LoadContractBytecode(store(""), MaxHash),
              FailsWith(HasSubstr(fmt::format("failed to open bytecode {}: ", MaxHash))));
}

TEST(BuiltinRegistry, HasTheFederationsThatDeploymentsNeed) {
  // The first element names its type, and the second braced pair converts to it. A missing
  // federation makes at() throw, which fails the test as well.
  for (const auto& [name, l1] : {std::pair{"mainnet", 1U}, {"sepolia", 11'155'111U}}) {
    const TessaranConfig& config = Builtin().Tessarans.at(name).Config;
    EXPECT_EQ(config.L1.ChainID, l1);
    EXPECT_TRUE(config.ProtocolVersionsAddr && config.TessaranConfigAddr) << name;
  }
}

}  // namespace
}  // namespace cv::registry
