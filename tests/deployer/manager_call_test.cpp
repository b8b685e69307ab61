#include "deployer/cvcm/manager_call.h"

#include "base/hex.h"
#include "base/keccak.h"
#include "script/forge/artifacts_fs.h"
#include "support/matchers.h"
#include "support/paths.h"

namespace cv::deployer {
namespace {

abi::ABI DevnetManager() {
  const script::StatDirFs artifacts(test::ForgeDir("devnet") / "forge-artifacts");
  return Must(script::ArtifactsFS{artifacts}.ReadArtifact("CVContractsManager.sol",
                                                          "CVContractsManager"))
      .ABI;
}

/// An input whose fields all differ, so that a field in the wrong component shows.
scripts::DeployCVChainInput Distinct() {
  return {
      .CvChainProxyAdminOwner = BigToAddress(1),
      .SystemConfigOwner = BigToAddress(2),
      .Batcher = BigToAddress(3),
      .UnsafeBlockSigner = BigToAddress(4),
      .Proposer = BigToAddress(5),
      .Challenger = BigToAddress(6),
      .BasefeeScalar = 1368,
      .BlobBaseFeeScalar = 801'949,
      .L2ChainId = 901,
      .CvcmProxy = BigToAddress(7),
      .SaltMixer = "0x" + Bytes2Hex(Bytes(32, 0xab)),
      .GasLimit = 60'000'000,
      .DisputeGameType = 1,
      .DisputeAbsolutePrestate = HexToHash("0x" + std::string(64, '1')),
      .DisputeMaxGameDepth = 73,
      .DisputeSplitDepth = 30,
      .DisputeClockExtension = 10'800,
      .DisputeMaxClockDuration = 302'400,
  };
}

TEST(ManagerCall, IsTheChainsInputInTheManagersTuple) {
  const abi::ABI manager = DevnetManager();
  const Bytes call = Must(cvcm::PackDeployCall(manager, Distinct()));
  // The same call as an independent encoder gives it for
  // deploy(((address x6),uint32,uint32,uint256,bytes,string,uint64,uint32,bytes32,uint256,uint256,
  // uint64,uint64)): the roles a tuple of their own, the depths widened, the anchor roots inside.
  EXPECT_EQ(call.size(), 932);
  EXPECT_EQ(Keccak256(call).Hex(),
            "0x0e9eb01a7ac74ea6b6810d4a3c2f54322859efbc007c8fe2b8e57c6a5fe76a7a");

  // Read back, the call gives the input but for the manager, which is its target.
  const scripts::DeployCVChainInput read = *Must(cvcm::DeployInputOf(manager, call));
  EXPECT_TRUE(read.CvcmProxy.IsZero());
  scripts::DeployCVChainInput expected = Distinct();
  expected.CvcmProxy = {};
  ForEachField<scripts::DeployCVChainInput>(
      [&](const auto& field) { EXPECT_EQ(field.Of(read), field.Of(expected)) << field.Name; });

  // A depth that the script's record can't hold is refused by name.
  Bytes wide = call;
  constexpr size_t kMaxGameDepth = 4 + 32 + 14 * 32;
  std::fill_n(wide.begin() + kMaxGameDepth, 32, 0);
  wide.at(kMaxGameDepth + 23) = 1;
  EXPECT_THAT(cvcm::DeployInputOf(manager, wide),
              FailsWith(HasSubstr("disputeMaxGameDepth 18446744073709551616 does not fit in 64 "
                                  "bits")));
}

}  // namespace
}  // namespace cv::deployer
