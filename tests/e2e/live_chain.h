#pragma once

#include "e2e/expectations.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "support/anvil.h"

namespace cv::test {

/// How many transactions each stage of the example bundle sends.
inline constexpr uint64_t kTessaranTxs = 8;
inline constexpr uint64_t kImplementationsTxs = 14;
inline constexpr uint64_t kOneChainTxs = kTessaranTxs + kImplementationsTxs + 1;

/// A real L1 node, and a look at what the first of its accounts has deployed there.
class LiveChain : public Anvil {
 public:
  explicit LiveChain(uint64_t chain_id = kChainID)
      : Anvil({"--chain-id", std::to_string(chain_id)}), chain_id_(chain_id) {}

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
  uint64_t chain_id_;
  std::shared_ptr<eth::Client> client_ = Must(eth::Client::Dial(Context(), HTTP()));
};

}  // namespace cv::test
