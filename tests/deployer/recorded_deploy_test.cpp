#include "deployer/cvcm/recorded_deploy.h"

#include "chain/hashes.h"
#include "chain/signer.h"
#include "crypto/keys.h"
#include "deployer/cvcm/manager_call.h"
#include "deployer/pauses_pass_at_once.h"
#include "deployer/scripted_node.h"
#include "net/rpc/client.h"
#include "script/forge/artifacts_fs.h"
#include "support/matchers.h"
#include "support/paths.h"

namespace cv::deployer {
namespace {

using namespace std::chrono_literals;

const Address kManager = BigToAddress(0xc3);
const Address kOtherManager = BigToAddress(0xc5);
const Address kMade = BigToAddress(0xc4);
const BigInt kL1ChainID(31337);

/// The chain's input, as the stage makes it.
scripts::DeployCVChainInput Input(const Address& batcher) {
  return {.Batcher = batcher,
          .L2ChainId = 901,
          .CvcmProxy = kManager,
          .SaltMixer = "0x" + std::string(64, 'a')};
}

/// The `Deployed` event of the manager at `at` for chain 901 from `deployer`, whose output names
/// `kMade` for every contract.
chain::Log DeployedBy(const abi::ABI& manager, const Address& deployer,
                      const Address& at = kManager) {
  size_t fields = 0;
  ForEachField<scripts::DeployCVChainOutput>([&](const auto&) { ++fields; });
  Bytes data = Concat(BigToHash(BigInt(32)), BigToHash(BigInt(uint64_t{fields * 32})));
  for (size_t field = 0; field < fields; ++field) {
    Append(data, BytesToHash(kMade));
  }
  return {
      .Address = at,
      .Topics = {manager.Events.at("Deployed").ID, BigToHash(BigInt(901)), BytesToHash(deployer)},
      .Data = std::move(data)};
}

/// An account that signs calls of the manager at the nonce of the recorded deploy.
struct Deployer {
  crypto::PrivateKey Key = Must(crypto::GenerateKey());
  Address Account = crypto::PubkeyToAddress(Key.Public());

  chain::Transaction Signed(ByteView call, const Address& manager = kManager) const {
    return Must(
        chain::SignTx(chain::NewTx(chain::DynamicFeeTx{.ChainID = kL1ChainID,
                                                       .Nonce = 22,
                                                       .Gas = 19'000'000,
                                                       .To = manager,
                                                       .Data = Bytes(call.begin(), call.end())}),
                      chain::LatestSignerForChainID(kL1ChainID), Key));
  }
};

// The record's deploy gives the chain where its own receipt, in the node's chain and successful,
// holds the manager's event from the account; the same salt with other roles is refused, naming
// the transaction. A receipt that can't be read is no verdict, and nothing else is one. A receipt
// that the account's table holds is taken while its block stands, and the node is asked only
// where it doesn't.
TEST(RecordedDeploy, IsTheChainWhereItsReceiptHoldsTheEvent) {
  const script::StatDirFs artifacts(test::ForgeDir("devnet") / "forge-artifacts");
  const abi::ABI manager = Must(script::ArtifactsFS{artifacts}.ReadArtifact(
                                    "CVContractsManager.sol", "CVContractsManager"))
                               .ABI;
  const Deployer ours;
  const Deployer other;
  const Bytes call = Must(cvcm::PackDeployCall(manager, Input(BigToAddress(0xb1))));
  const Bytes other_roles = Must(cvcm::PackDeployCall(manager, Input(BigToAddress(0xb2))));
  const chain::Header block = {.UncleHash = chain::EmptyUncleHash,
                               .TxHash = chain::EmptyTxsHash,
                               .Number = BigInt(6),
                               .Time = 1};
  const auto mined_in = [&](const chain::Transaction& tx, const Hash& in) {
    chain::Receipt mined = {
        .Status = 1, .TxHash = Must(tx.Hash()), .BlockHash = in, .BlockNumber = BigInt(6)};
    mined.Logs.push_back(DeployedBy(manager, ours.Account));
    return mined;
  };
  const auto receipt = [&](const chain::Transaction& tx, uint64_t status, bool event) {
    chain::Receipt mined = mined_in(tx, Must(block.Hash()));
    mined.Logs.front().Address = *tx.To();
    mined.Status = status;
    if (!event) {
      mined.Logs.clear();
    }
    return Must(json::Marshal(mined));
  };
  const chain::Transaction deploy = ours.Signed(call);
  const chain::Transaction otherwise = ours.Signed(other_roles);
  const chain::Transaction anothers = other.Signed(call);
  // The same chain with the same salt, through a manager that an older bundle made.
  const chain::Transaction elsewhere = ours.Signed(call, kOtherManager);

  const struct {
    std::string Name;
    chain::Transaction Recorded;
    std::deque<std::string> Receipts;
    std::optional<std::string> Refusal;  ///< Of a failure.
    bool Chain;
    int Reads;
    std::optional<chain::Receipt> Held = {};  ///< What the account's table holds of it.
  } cases[] = {
      {"the very call", deploy, {receipt(deploy, 1, true)}, {}, true, 1},
      {"reverted", deploy, {receipt(deploy, 0, true)}, {}, false, 1},
      {"without the event", deploy, {receipt(deploy, 1, false)}, {}, false, 1},
      {"not mined", deploy, {"null"}, {}, false, 1},
      {"another account's", anothers, {receipt(anothers, 1, true)}, {}, false, 0},
      {"other roles",
       otherwise,
       {receipt(otherwise, 1, true)},
       fmt::format("deployed with other roles or settings by transaction {}",
                   Must(otherwise.Hash())),
       false,
       1},
      {"through another manager",
       elsewhere,
       {receipt(elsewhere, 1, true)},
       fmt::format("deployed with this directory's salt by transaction {} through the contracts "
                   "manager at {}, not through the one at {}",
                   Must(elsewhere.Hash()), kOtherManager, kManager),
       false,
       1},
      {"no answer",
       deploy,
       {"error"},
       "failed to read the receipt of the contracts manager's deploy that the record holds at "
       "nonce 22, so nothing was sent",
       false,
       kReadAttempts},
      // The account's table holds the receipt that the node gave once: its block, read by its
      // number, still stands, so the node need not give the receipt again.
      {"held, the node giving no receipt now",
       deploy,
       {"null"},
       {},
       true,
       0,
       mined_in(deploy, Must(block.Hash()))},
      {"held, in a block that the node's chain lost",
       deploy,
       {"null"},
       {},
       false,
       1,
       mined_in(deploy, HexToHash("0x99"))},
      {"held, in a block that the node's chain lost, mined again",
       deploy,
       {receipt(deploy, 1, true)},
       {},
       true,
       1,
       mined_in(deploy, HexToHash("0x99"))},
  };
  for (const auto& test : cases) {
    const auto node = std::make_shared<ScriptedNode>();
    node->Script["eth_getTransactionReceipt"] = test.Receipts;
    node->Script["eth_getBlockByNumber"] = {Must(json::Marshal(block))};
    eth::Client l1(Must(rpc::Client::Dial(
        Context(), [&](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
    PausesPassAtOnce clock;
    const eth::CallMsg trial = {.From = ours.Account, .To = kManager, .Data = call};

    const std::array versions = {test.Recorded};
    std::vector<chain::Receipt> held;
    if (test.Held) {
      held.push_back(*test.Held);
    }
    const Result<std::optional<cvcm::DeployedChain>> found = cvcm::RecordedDeployment(
        Context(clock), l1, manager, trial, {.Versions = versions, .Receipts = held},
        Input(BigToAddress(0xb1)));
    if (test.Refusal) {
      EXPECT_THAT(found, FailsWith(HasSubstr(*test.Refusal))) << test.Name;
    } else {
      ASSERT_TRUE(found) << test.Name << ": " << found.error().String();
      ASSERT_EQ(found->has_value(), test.Chain) << test.Name;
      if (test.Chain) {
        EXPECT_EQ((*found)->Output.SystemConfigProxy, kMade);
        EXPECT_EQ((*found)->Block, Must(block.Hash()));
        EXPECT_TRUE((*found)->Sent.empty());
      }
    }
    EXPECT_EQ(node->Asked["eth_getTransactionReceipt"], test.Reads) << test.Name;
  }
}

}  // namespace
}  // namespace cv::deployer
