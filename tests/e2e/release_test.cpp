#include "base/json/decode.h"
#include "deployer/scripts/deploy_implementations.h"
#include "deployer/standard.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "support/https_server.h"

namespace cv::test {
namespace {

using deployer::scripts::DeployImplementationsOutput;

constexpr uint64_t kSepolia = 11155111;
constexpr const char* kTag = "tag://cv-contracts/v1.6.0";

/// The example bundle as a published release, on a node that passes for Sepolia.
class Release : public testing::Test {
 protected:
  Variables Access(const std::string& url = {}) const {
    Variables variables = l1_.Access(url);
    variables["SSL_CERT_FILE"] = server_.Certificate();
    variables["DEPLOYER_RELEASE_BASE"] = server_.Host();
    return variables;
  }

  DeployImplementationsOutput Bootstrap() const {
    const std::string out =
        workdir_.Output({"bootstrap", "cvcm", "--artifacts-locator", kTag}, Access());
    EXPECT_THAT(out, testing::ContainsRegex("placeholder.*release=cv-contracts/v1.6.0"));
    const std::string document = out.substr(out.find("\n{\n"));
    EXPECT_EQ(Must(json::Parse(document)).Size(), 12);
    return Must(json::Unmarshal<DeployImplementationsOutput>(document));
  }

  /// Sets up a copy of a bootstrapped manager at the built-in address.
  void Publish(const DeployImplementationsOutput& made) const {
    constexpr std::string_view kAdminSlot =
        "0xb53127684a568b3173ae13b9f8a6016e243e63b6e8ee1178d6a717850b5d6103";
    const Address manager = Must(deployer::ManagerImplementationAddrFor(kSepolia));
    const Address admin = HexToAddress(l1_.Call("eth_accounts").At(1).Text());
    l1_.Call("anvil_setCode", manager, l1_.Call("eth_getCode", made.CvcmProxy, "latest"));
    l1_.Call("anvil_setStorageAt", manager, kAdminSlot, BytesToHash(admin));

    const json::Value setup = l1_.Call("eth_getTransactionBySenderAndNonce", l1_.Deployer(),
                                       fmt::format("{:#x}", kImplementationsTxs - 2));
    l1_.Call("eth_sendTransactionSync",
             eth::CallMsg{.From = admin, .To = manager, .Data = FromHex(setup["input"].Text())});
  }

  LiveChain l1_{kSepolia};
  Workdir workdir_;
  HTTPSServer server_{{{fmt::format("/artifacts-v1-{}.tar.gz",
                                    Must(deployer::ReleaseFor("cv-contracts/v1.6.0")).ContentHash),
                        HTTPReply("200 OK", Workdir::ExampleArchive())}}};
};

TEST_F(Release, IsBootstrappedAndThenServesAChain) {
  const DeployImplementationsOutput made = Bootstrap();
  l1_.ExpectCodeAt(made);
  EXPECT_TRUE(workdir_.Files().empty());

  Publish(made);
  l1_.Init(workdir_, "901", kTag);
  workdir_.Output({"apply"}, Access());
  const deployer::ImplementationsDeployment expected = {
      .CvcmProxyAddress = Must(deployer::ManagerImplementationAddrFor(kSepolia)),
      .DelayedWETHImplAddress = made.DelayedWETHImpl,
      .CorvanePortalImplAddress = made.CorvanePortalImpl,
      .PreimageOracleSingletonAddress = made.PreimageOracleSingleton,
      .MipsSingletonAddress = made.MipsSingleton,
      .SystemConfigImplAddress = made.SystemConfigImpl,
      .L1CrossDomainMessengerImplAddress = made.L1CrossDomainMessengerImpl,
      .L1ERC721BridgeImplAddress = made.L1ERC721BridgeImpl,
      .L1StandardBridgeImplAddress = made.L1StandardBridgeImpl,
      .CorvaneMintableERC20FactoryImplAddress = made.CorvaneMintableERC20FactoryImpl,
      .DisputeGameFactoryImplAddress = made.DisputeGameFactoryImpl,
  };
  EXPECT_EQ(workdir_.State().ImplementationsDeployment, expected);
  l1_.ExpectCodeAt<deployer::ChainDeployment>(workdir_.State().Chains.at(0));

  const FaultyProxy no_calls(l1_.HTTP(), {Mishap::kHangUp, "eth_call"});
  workdir_.Output({"apply"}, Access("http://" + no_calls.Host()));
  EXPECT_EQ(workdir_.State().ImplementationsDeployment, expected);
  EXPECT_EQ(l1_.Mined(), kImplementationsTxs + 1);
}

TEST_F(Release, KeepsAChainWhoseLookUpsFailedAndFinishesThemLater) {
  Publish(Bootstrap());
  l1_.Init(workdir_, "901", kTag);

  // The first calls are the trials of the manager's deploy, by the plan and by the stage.
  const FaultyProxy no_calls(l1_.HTTP(), {Mishap::kHTTPError, "eth_call", 2, Fault::kForGood});
  EXPECT_THAT(workdir_.Run({"apply"}, Access("http://" + no_calls.Host())).Err,
              HasSubstr("failed to set implementation addresses: failed to call contract: 503"));
  l1_.ExpectCodeAt<deployer::ChainDeployment>(workdir_.State().Chains.at(0));
  EXPECT_TRUE(workdir_.State().ImplementationsDeployment->MipsSingletonAddress.IsZero());

  const FaultyProxy no_storage(l1_.HTTP(), {Mishap::kHangUp, "eth_getStorageAt"});
  workdir_.Output({"apply"}, Access("http://" + no_storage.Host()));
  l1_.ExpectCodeAt(*workdir_.State().ImplementationsDeployment);
  EXPECT_EQ(l1_.Mined(), kImplementationsTxs + 1);
}

// A release's shared implementations are recorded as the zero address, which no stage calls.
TEST_F(Release, KeepsItsRecordWhenTheLocatorBecomesAFolder) {
  Publish(Bootstrap());
  l1_.Init(workdir_, "901", kTag);
  workdir_.Output({"apply"}, Access());
  const deployer::TessaranDeployment tessaran = *workdir_.State().TessaranDeployment;
  ASSERT_TRUE(tessaran.TessaranConfigImplAddress.IsZero());
  const uint64_t mined = l1_.Mined();

  // The published proxies, which this node lacks.
  for (const Address& proxy : {tessaran.ProxyAdminAddress, tessaran.TessaranConfigProxyAddress,
                               tessaran.ProtocolVersionsProxyAddress}) {
    if (Must(l1_.Client().CodeAt(Context(), proxy, eth::kLatest)).empty()) {
      l1_.Call("anvil_setCode", proxy, "0x00");
    }
  }
  workdir_.Edit("intent.toml", kTag, Workdir::ExampleLocator());
  workdir_.Output({"apply"}, Access());
  EXPECT_EQ(workdir_.State().TessaranDeployment, tessaran);
  EXPECT_EQ(l1_.Mined(), mined);
}

TEST_F(Release, NeedsAKnownChainAndAllFlags) {
  const LiveChain unknown;
  Variables access = Access(unknown.HTTP());
  const auto expect_refusal = [&](const Args& args, std::string_view message) {
    ExpectRefusal(workdir_, args, message, access);
  };
  unknown.Init(workdir_, "901", kTag);
  expect_refusal({"apply"},
                 "error getting tessaran config: unsupported chain ID: 31337: published releases "
                 "are for chains 1 and 11155111 only");

  const Args bootstrap = {"bootstrap", "cvcm"};
  expect_refusal(bootstrap,
                 "invalid config for CVCM: artifacts locator must be specified: give "
                 "--artifacts-locator or set DEPLOYER_ARTIFACTS_LOCATOR");
  access["DEPLOYER_ARTIFACTS_LOCATOR"] = kTag;
  expect_refusal(bootstrap,
                 "error getting tessaran config: unsupported chain ID: 31337: published releases "
                 "are for chains 1 and 11155111 only");
  access["DEPLOYER_PRIVATE_KEY"] = "0X" + unknown.Key();
  expect_refusal(bootstrap, "invalid config for CVCM: failed to parse private key");
  access["L1_RPC_URL"] = "";
  expect_refusal(bootstrap,
                 "invalid config for CVCM: l1RPCUrl must be specified: give --l1-rpc-url or set "
                 "L1_RPC_URL");
}

}  // namespace
}  // namespace cv::test
