#include <thread>

#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/keyed.h"
#include "deployer/cvcm/contract.h"
#include "deployer/cvcm/cvchain_raw.h"
#include "deployer/l1_node.h"
#include "script/addresses.h"
#include "support/anvil.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/paths.h"
#include "support/peer.h"

namespace cv::deployer {
namespace {

using namespace std::chrono_literals;
using script::BroadcastType;

constexpr Address kPayee = HexToAddress("0xabcd");

/// Leaves code that reverts.
const Bytes kCreation = FromHex("0x6460006000fd6000526005601bf3");

TEST(Gas, IsDoubledUpToTheBlocksLimit) {
  const Bytes data = {1, 2, 3, 4};
  EXPECT_THAT(PadGasLimit(data, 50'000, false, 30'000'000), Gives(142'128));
  EXPECT_THAT(PadGasLimit(data, 50'000, true, 30'000'000), Gives(206'128));
  EXPECT_THAT(PadGasLimit(data, 50'000, false, 100'000), Gives(100'000));
  EXPECT_THAT(PadGasLimit(data, UINT64_MAX, false, UINT64_MAX), Gives(UINT64_MAX));
}

class OnANode : public testing::Test {
 protected:
  std::unique_ptr<Broadcaster> Keyed() const {
    return Must(NewKeyedBroadcaster({.Logger = log::Logger(),
                                     .ChainID = node_.ChainID,
                                     .Client = node_.Client,
                                     .Signer = signer_,
                                     .From = from_}));
  }

  chain::Transaction Sent(const BroadcastResult& result) const {
    return Must(node_.Client->TransactionByHash(Context(), result.TxHash)).Tx;
  }

  test::Anvil anvil_;
  L1Node node_ = Must(ConnectL1(Context(), anvil_.HTTP()));
  crypto::PrivateKey key_ = Must(crypto::HexToECDSA(anvil_.Key()));
  Address from_ = crypto::PubkeyToAddress(key_.Public());
  SignerFn signer_ = SignerFnFromBind(PrivateKeySignerFn(key_, node_.ChainID));
};

TEST_F(OnANode, PricesArePaddedWithoutFeedingOnThemselves) {
  const txmgr::GasPrices first = Must(DeployerGasPriceEstimator(Context(), *node_.Client));
  EXPECT_EQ(first.TipCap, 20 * kGwei);
  EXPECT_EQ(first.BaseFee, 3 * kGwei / 2);

  const auto broadcaster = Keyed();
  for (int stage = 0; stage < 2; ++stage) {
    broadcaster->Hook({.To = kPayee});
    ASSERT_OK(broadcaster->Broadcast(Context()).Err);
  }
  EXPECT_EQ(Must(DeployerGasPriceEstimator(Context(), *node_.Client)).TipCap, 100 * kGwei);
}

TEST_F(OnANode, EveryRecordIsSentAndJudgedInItsPlace) {
  const Address created = crypto::CreateAddress(from_, 0);
  const Hash salt = BigToHash(7);
  const std::vector<script::Broadcast> records = {
      {.To = created, .Input = kCreation, .Value = U256(5), .Type = BroadcastType::kCreate},
      {.To = created},
      {.Input = kCreation, .Salt = salt, .Type = BroadcastType::kCreate2},
      {.To = kPayee, .Input = kCreation, .Type = BroadcastType::kCreate},
  };
  const auto broadcaster = Keyed();
  std::ranges::for_each(records, std::bind_front(&Broadcaster::Hook, broadcaster.get()));

  const auto [results, error] = broadcaster->Broadcast(Context());
  ASSERT_EQ(results.size(), 4);
  EXPECT_OK(results[0].Err);
  EXPECT_THAT(node_.Client->BalanceAt(Context(), created, eth::kLatest), Gives(BigInt(5)));
  EXPECT_EQ(results[1].Receipt.value().Status, chain::ReceiptStatusFailed);
  EXPECT_OK(results[2].Err);
  EXPECT_EQ(Sent(results[2]).To(), script::DeterministicDeployerAddress);
  EXPECT_EQ(Sent(results[2]).Data(), Concat(salt, kCreation));
  EXPECT_THAT(error,
              FailsWith(fmt::format(
                  "2 errors occurred:\n\t* transaction failed: {}\n\t* transaction {} "
                  "created a contract at {}, but the script expects it at {}\n\n",
                  results[1].TxHash, results[3].TxHash, crypto::CreateAddress(from_, 3), kPayee)));

  const Context ended;
  ended.Cancel();
  const BroadcastReport again = broadcaster->Broadcast(ended);
  EXPECT_OK(again.Err) << "an empty queue needs no request";
  EXPECT_TRUE(again.Results.empty());
}

TEST_F(OnANode, TakesRecordsFromSeveralThreads) {
  const auto broadcaster = Keyed();
  {
    std::vector<std::jthread> hosts;
    for (int host = 0; host < 4; ++host) {
      hosts.emplace_back([&] {
        broadcaster->Hook({.To = kPayee});
        broadcaster->Hook({.To = kPayee, .Value = U256(1)});
      });
    }
  }
  const BroadcastReport report = broadcaster->Broadcast(Context());
  EXPECT_OK(report.Err);
  EXPECT_EQ(report.Results.size(), 8);
  EXPECT_THAT(node_.Client->BalanceAt(Context(), kPayee, eth::kLatest), Gives(BigInt(4)));
}

TEST_F(OnANode, NoRecordTakesTheNonceOfOneThatCouldNotBeSigned) {
  signer_ = [sign = signer_](const Context& context, const Address& from,
                             const chain::Transaction& tx) {
    return tx.To() ? sign(context, from, tx) : Error("no creations");
  };
  const auto broadcaster = Keyed();
  broadcaster->Hook({.Input = kCreation, .Type = BroadcastType::kCreate});
  broadcaster->Hook({.To = kPayee});

  test::ManualClock clock;
  auto run = test::InBackground([&] { return broadcaster->Broadcast(Context(clock)); });
  for (int pause = 1; pause < 30; ++pause) {
    clock.AwaitSleepers(1, 2s);
    clock.Advance(2s);
  }
  const BroadcastReport report = run.get();
  EXPECT_THAT(report.Results.at(0).Err, FailsWith(HasSubstr("no creations")));
  EXPECT_THAT(report.Results.at(1).Err, FailsWith(ErrNotSent));
  EXPECT_THAT(node_.Client->PendingNonceAt(Context(), from_), Gives(0));
}

TEST_F(OnANode, AnAccountWithoutCodeAnswersNoQuery) {
  EXPECT_THAT(cvcm::Contract(kPayee, *node_.Client).GenericAddressGetter(Context(), "oracle"),
              FailsWith(HasSubstr("failed to unpack result")));
}

/// Answers with a receipt that holds the given logs.
struct LoggingBroadcaster : Broadcaster {
  explicit LoggingBroadcaster(std::vector<chain::Log> logs) : Receipt{.Logs = std::move(logs)} {}

  BroadcastReport Broadcast(const Context&) override { return {{{.Receipt = Receipt}}}; }
  void Hook(script::Broadcast) override {}

  chain::Receipt Receipt;
};

/// An event whose payload has `words` words, each of which holds `fill`.
chain::Log Deployed(size_t words, uint8_t fill) {
  return {.Topics = {Keccak256(AsBytes("Deployed(uint256,address,bytes)"))},
          .Data = Concat(BigToHash(32), BigToHash(32 * words), Bytes(32 * words, fill))};
}

TEST_F(OnANode, TheManagersFirstEventGivesTheAddresses) {
  const auto deploy = [&](std::vector<chain::Log> logs, const std::string& project = "devnet") {
    LoggingBroadcaster broadcaster(std::move(logs));
    const script::StatDirFs artifacts(test::ForgeDir(project) / "forge-artifacts");
    return cvcm::DeployCVChainRaw(Context(), *node_.Client, broadcaster, from_, artifacts, {});
  };
  const chain::Log anonymous;
  const chain::Log unrelated = {.Topics = {BigToHash(1)}};

  EXPECT_EQ(Must(deploy({anonymous, unrelated, Deployed(15, 1), Deployed(15, 2)}))
                .DelayedWETHPermissionlessGameProxy,
            BytesToAddress(Bytes(20, 1)));
  EXPECT_THAT(deploy({anonymous, unrelated}), FailsWith("failed to find Deployed event"));
  EXPECT_THAT(deploy({Deployed(14, 1)}), FailsWith(HasSubstr("failed to unpack DeployOutput")));
  EXPECT_THAT(deploy({}, "deployer_project"), FailsWith(HasSubstr("failed to pack deploy input")));
}

}  // namespace
}  // namespace cv::deployer
