#pragma once

#include <chrono>

#include "base/gzip.h"
#include "base/keccak.h"
#include "e2e/expectations.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "support/anvil.h"

namespace cv::test {

/// How many transactions each stage of the example bundle sends.
inline constexpr uint64_t kTessaranTxs = 8;
inline constexpr uint64_t kImplementationsTxs = 14;
inline constexpr uint64_t kOneChainTxs = kTessaranTxs + kImplementationsTxs + 1;

/// The transactions that a run sends first to a node without a cap, to learn whether the node caps
/// the gas of one transaction: two pairs, each from accounts that hold nothing, which no node can
/// mine. The node refuses all. A node with the cap is sent only the first pair.
inline constexpr uint64_t kProbeSends = 4;
inline constexpr uint64_t kCappedProbeSends = 2;

/// A real L1 node, and a look at what the first of its accounts has deployed there.
class LiveChain : public Anvil {
 public:
  explicit LiveChain(uint64_t chain_id = kChainID, std::vector<std::string> args = {})
      : Anvil(WithChainID(chain_id, std::move(args))), chain_id_(chain_id) {}

  eth::Client& Client() const { return *client_; }

  json::Value Call(std::string_view method, const auto&... args) const {
    return Must(client_->RPC().Call(Context(), method, args...));
  }

  /// Starts a deployment of the live strategy to this chain.
  void Init(const Workdir& workdir, const std::string& chain_ids,
            const std::string& locator = Workdir::ExampleLocator()) const {
    workdir.Init(chain_ids, locator);
    workdir.Edit("intent.toml", R"("genesis")", R"("live")");
    workdir.Edit("intent.toml", "l1ChainID = 900", fmt::format("l1ChainID = {}", chain_id_));
  }

  /// What the program needs to deploy here, by default over HTTP.
  Variables Access(const std::string& url = {}) const {
    return {{"L1_RPC_URL", url.empty() ? HTTP() : url}, {"DEPLOYER_PRIVATE_KEY", "0x" + Key()}};
  }

  Address Deployer() const { return HexToAddress(Call("eth_accounts").At(0).Text()); }

  /// How many of the deployer's transactions were mined.
  uint64_t Mined() const { return Must(client_->NonceAt(Context(), Deployer(), eth::kLatest)); }

  /// Waits until the node has mined `count` of the deployer's transactions, as its way of mining
  /// will have it do: a node that mines each transaction as it comes may answer its send first.
  void AwaitMined(uint64_t count) const {
    const Context patience = Context().WithTimeout(std::chrono::minutes(1));
    while (Mined() < count && patience.Sleep(std::chrono::milliseconds(5))) {
    }
    EXPECT_GE(Mined(), count) << "the node did not mine what was published";
  }

  /// How many transactions wait in the node's pool.
  size_t Pending() const {
    size_t count = 0;
    for (const json::Member& sender : Call("txpool_content")["pending"].Members()) {
      count += sender.Value.Size();
    }
    return count;
  }

  /// How many transactions wait in the node's pool for one of a lower nonce.
  size_t Queued() const {
    size_t count = 0;
    for (const json::Member& sender : Call("txpool_content")["queued"].Members()) {
      count += sender.Value.Size();
    }
    return count;
  }

  /// How many mined transactions came from another sender than the deployer.
  uint64_t MinedFromOthers() const {
    const std::string deployer = Deployer().Hex();
    uint64_t count = 0;
    const uint64_t head = Must(client_->BlockNumber(Context()));
    for (uint64_t number = 0; number <= head; ++number) {
      const json::Value block = Call("eth_getBlockByNumber", fmt::format("{:#x}", number), true);
      for (const json::Value& tx : block["transactions"].Elements()) {
        count += HexToAddress(tx["from"].Text()).Hex() == deployer ? 0 : 1;
      }
    }
    return count;
  }

  /// How many mined transactions reverted in the node's chain. Each block's receipts are read by
  /// the hash of the block that its number names, so that a reorganisation between the two reads
  /// can't lend one block's receipts to another; a walk that one raced with is made again. The
  /// node may hold no block at some numbers below its head, where a reorganisation took blocks
  /// out: there is nothing to count there.
  uint64_t Reverted() const {
    constexpr int kWalks = 5;
    for (int walk = 0; walk < kWalks; ++walk) {
      if (const std::optional<uint64_t> walked = RevertedInOneWalk()) {
        return *walked;
      }
    }
    ADD_FAILURE() << "the node's chain changed under each of " << kWalks << " walks";
    return 0;
  }

  /// Writes what the node holds to `file`, from which another node starts with `--load-state`: the
  /// blocks, their transactions and receipts, and the state of the latest block alone.
  void DumpStateTo(const Path& file) const {
    const Bytes packed = Must(hex::Decode(Call("anvil_dumpState").Text()));
    Must(WriteFile(file, Must(gzip::Decompress(packed))));
  }

  /// How many chains contracts managers deployed here.
  size_t ChainsDeployed() const {
    const Hash deployed = Keccak256(AsBytes("Deployed(uint256,address,bytes)"));
    return Must(client_->FilterLogs(Context(), {.FromBlock = BigInt(0), .Topics = {{deployed}}}))
        .size();
  }

  void ExpectCodeAt(const auto& addresses) const {
    ForEachField<std::remove_cvref_t<decltype(addresses)>>([&](const auto& field) {
      EXPECT_NE(Must(client_->CodeAt(Context(), field.Of(addresses), eth::kLatest)).size(), 0)
          << field.Name;
    });
  }

  /// Expects code at every address of every recorded stage.
  void ExpectTrue(const deployer::State& state) const {
    if (state.TessaranDeployment) {
      ExpectCodeAt(*state.TessaranDeployment);
    }
    if (state.ImplementationsDeployment) {
      ExpectCodeAt(*state.ImplementationsDeployment);
    }
    for (const deployer::ChainDeployment& chain : state.Chains) {
      ExpectCodeAt(chain);
    }
  }

 private:
  /// The count of `Reverted`, unless the chain changed while its blocks were read.
  std::optional<uint64_t> RevertedInOneWalk() const {
    const eth::ReportedHeader head = Must(client_->ReportedHeaderByNumber(Context(), eth::kLatest));
    uint64_t count = 0;
    for (uint64_t number = 0; number <= head.Header.Number.Uint64(); ++number) {
      const Result<eth::ReportedHeader> block =
          client_->ReportedHeaderByNumber(Context(), BigInt(number));
      if (block.Is(eth::NotFound)) {
        continue;
      }
      const chain::BlockNumberOrHash by_hash = {.BlockHash = HashOf(Must(block))};
      const Result<chain::Receipts> receipts = client_->BlockReceipts(Context(), by_hash);
      if (receipts.Is(eth::NotFound)) {
        return std::nullopt;
      }
      for (const chain::Receipt& receipt : Must(receipts)) {
        count += receipt.Status == chain::ReceiptStatusSuccessful ? 0 : 1;
      }
    }
    const Result<eth::ReportedHeader> head_now =
        client_->ReportedHeaderByNumber(Context(), head.Header.Number);
    if (!head_now.Is(eth::NotFound) && HashOf(Must(head_now)) == HashOf(head)) {
      return count;
    }
    return std::nullopt;
  }

  static Hash HashOf(const eth::ReportedHeader& block) {
    return block.Hash ? *block.Hash : Must(block.Header.Hash());
  }

  static std::vector<std::string> WithChainID(uint64_t chain_id, std::vector<std::string> args) {
    args.insert(args.end(), {"--chain-id", std::to_string(chain_id)});
    return args;
  }

  uint64_t chain_id_;
  std::shared_ptr<eth::Client> client_ = Must(eth::Client::Dial(Context(), HTTP()));
};

}  // namespace cv::test
