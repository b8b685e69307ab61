/*
 * Runs the client and the transaction manager against a real anvil process, over each transport it
 * offers. The fixture starts the node, dials it and builds managers that sign with the node's key,
 * so managers made in one test share one account and its nonces. Several tests turn automatic
 * mining off, wait until the pool holds what they sent, and then mine by hand, which fixes what a
 * block contains. The suite that needs pushed notifications or repeats no HTTP run uses the same
 * fixture under a second name.
 */
#include "support/anvil.h"

#include "crypto/contract_address.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "net/txmgr_config.h"
#include "support/manual_clock.h"
#include "support/matchers.h"

namespace cv::eth {
namespace {

using namespace std::chrono_literals;

// The balance checks expect exactly the amounts sent here, so the address must start without
// funds.
const Address kPayee = HexToAddress("0x00000000000000000000000000000000000000aa");

/// Stores 7 in slot 0, logs an event, and leaves code that returns 32 zero bytes.
const Bytes kCreation = FromHex(
    "0x6007600055"
    "60006000a0"
    "6460206000f3600052"
    "6005601bf3");

class RealNode : public testing::TestWithParam<std::string> {
 protected:
  // Any parameter other than "HTTP" and "IPC" falls through to WebSocket.
  std::string URL() const {
    return GetParam() == "HTTP"  ? anvil_.HTTP()
           : GetParam() == "IPC" ? anvil_.IPC()
                                 : anvil_.WebSocket();
  }

  // Each call makes a new manager for the same key. The default of 48 seconds keeps fee bumps out
  // of tests that end sooner, while receipts are polled for every 20 ms so that a mined
  // transaction is noticed quickly.
  std::unique_ptr<txmgr::SimpleTxManager> Manager(Duration resubmission = 48s) const {
    txmgr::Config config =
        test::ManagerConfig(client_, test::Anvil::kChainID, Must(crypto::HexToECDSA(anvil_.Key())));
    config.ReceiptQueryInterval = 20ms;
    config.Fees.ResubmissionTimeout = resubmission;
    return Must(txmgr::SimpleTxManager::FromConfig(
        "test", log::Logger(), std::make_shared<txmgr::NoopTxMetrics>(), std::move(config)));
  }

  /// Asks the node again and again, until the test's context ends.
  void Await(const std::function<bool()>& condition) const {
    // The sleep fails once the context has run out, and Must then ends the test, so a condition
    // that never holds cannot loop for ever.
    while (!condition()) {
      Must(context_.Sleep(5ms));
    }
  }

  // The order of the members matters: the node must run before client_ dials it through context_,
  // and in reverse order the client is gone before the node stops.
  test::Anvil anvil_;
  Context context_ = Context().WithTimeout(2min);
  std::shared_ptr<Client> client_ = Must(Client::Dial(context_, URL()));
};

TEST_P(RealNode, DeploysAContractAndReadsItBack) {
  EXPECT_THAT(client_->ChainID(context_), Gives(BigInt(test::Anvil::kChainID)));
  EXPECT_THAT(client_->NetworkID(context_), Gives(BigInt(test::Anvil::kChainID)));

  const auto manager = Manager();
  const Address from = manager->From();
  const chain::Receipt receipt = Must(manager->Send(context_, {.TxData = kCreation}));
  const Address& contract = receipt.ContractAddress;
  const Hash& hash = receipt.BlockHash;
  EXPECT_EQ(receipt.Status, chain::ReceiptStatusSuccessful);
  // The address follows from the sender and its nonce, which is 0 for the first transaction on a
  // fresh node.
  EXPECT_EQ(contract, crypto::CreateAddress(from, 0));

  EXPECT_THAT(client_->CodeAt(context_, contract, kLatest), Gives(FromHex("60206000f3")));
  // Block 0 is older than the deployment, so there is no code at the address yet.
  EXPECT_THAT(client_->CodeAt(context_, contract, 0), Gives(Bytes()));
  // A slot is 32 bytes with the highest first, so the 7 is in the last one.
  EXPECT_EQ(Must(client_->StorageAtHash(context_, contract, {}, hash)).back(), 7);
  EXPECT_THAT(client_->CallContract(context_, {.To = contract}, kLatest), Gives(Bytes(32)));
  EXPECT_THAT(client_->PendingNonceAt(context_, from), Gives(1));
  // The deployment paid for gas, so the balance after it is lower than in block 0.
  EXPECT_LT(Must(client_->BalanceAtHash(context_, from, hash)),
            Must(client_->BalanceAt(context_, from, 0)));
  EXPECT_THAT(client_->FilterLogs(context_, {.Addresses = {contract}}), Gives(receipt.Logs));
  EXPECT_THAT(client_->BlockReceipts(context_, {.BlockHash = hash}), Gives(std::vector{receipt}));
  EXPECT_EQ(Must(client_->FeeHistory(context_, 1, kLatest, {50})).Reward.size(), 1);
  EXPECT_THAT(client_->HeaderByNumber(context_, 99), FailsWith(NotFound));

  // The first check takes the hash that the node reports, and the second computes it from the
  // header's fields, so a field lost in decoding would show.
  const ReportedHeader head = Must(client_->ReportedHeaderByNumber(context_, kLatest));
  EXPECT_EQ(head.Hash, hash);
  EXPECT_THAT(head.Header.Hash(), Gives(hash));

  const chain::Transaction tx = Must(client_->BlockByHash(context_, hash)).Transactions().at(0);
  EXPECT_THAT(tx.Hash(), Gives(receipt.TxHash));
  EXPECT_THAT(client_->TransactionSender(context_, tx, hash, /*index=*/9), Gives(from))
      << "the sender is remembered, so the index is not used";
  // The remembered sender holds for the block that the transaction was read from. Under the
  // parent's hash it does not apply, and the look-up fails.
  EXPECT_THAT(client_->TransactionSender(context_, tx, head.Header.ParentHash, 0),
              FailsWith("wrong inclusion block/index"));
  EXPECT_FALSE(Must(client_->TransactionByHash(context_, receipt.TxHash)).IsPending);
}

TEST_P(RealNode, KeepsAWholeStageInFlight) {
  constexpr uint64_t kCount = 50;
  // Without automatic mining the transactions stay in the pool until evm_mine.
  ASSERT_OK(client_->RPC().Call(context_, "evm_setAutomine", false));

  const auto manager = Manager();
  std::vector<std::future<txmgr::SendResponse>> sends;
  for (uint64_t i = 0; i < kCount; ++i) {
    sends.push_back(
        manager->SendAsync(context_, {.To = kPayee, .GasLimit = 21'000, .Value = 1}).Response);
  }
  // The pending nonce reaches 50 when the pool holds all the transactions without a gap. Mining
  // earlier could spread them over several blocks and break the index check below.
  Await([&] { return Must(client_->PendingNonceAt(context_, manager->From())) == kCount; });
  ASSERT_OK(client_->RPC().Call(context_, "evm_mine"));

  for (uint64_t i = 0; i < kCount; ++i) {
    const txmgr::SendResponse response = sends[i].get();
    ASSERT_OK(response.Receipt);
    EXPECT_EQ(response.Nonce, i);
    // One account's transactions are mined in the order of their nonces, so in a single block the
    // index equals the nonce.
    EXPECT_EQ(response.Receipt->TransactionIndex, i);
  }
  EXPECT_THAT(client_->BalanceAt(context_, kPayee, kLatest), Gives(BigInt(kCount)));
}

TEST_P(RealNode, TakesWhatThePoolAlreadyHoldsAsPublished) {
  const txmgr::TxCandidate transfer{.To = kPayee, .GasLimit = 21'000, .Value = 1};
  ASSERT_OK(client_->RPC().Call(context_, "evm_setAutomine", false));
  {
    // An earlier run that ended while its transactions waited, which are signed alike again.
    const auto earlier = Manager();
    // The responses are dropped, since these sends just have to reach the pool. Equal fields,
    // nonces and key make the later transactions identical to these.
    earlier->SendAsync(context_, transfer);
    earlier->SendAsync(context_, transfer);
    Await([&] { return Must(client_->PendingNonceAt(context_, earlier->From())) == 2; });
  }

  // The second manager's sends run on a clock that the test moves, while the fixture's context
  // keeps real time for the node calls.
  test::ManualClock clock;
  const auto manager = Manager();
  std::vector<std::future<txmgr::SendResponse>> sends;
  sends.push_back(manager->SendAsync(Context(clock), transfer).Response);
  sends.push_back(manager->SendAsync(Context(clock), transfer).Response);
  // Either send may end first, and the other still waits for the clock then.
  const auto pending = [&] {
    // wait_for looks at a future without taking its value, which get() may do just once, at the
    // end of the test.
    return std::ranges::any_of(
        sends, [](const auto& send) { return send.wait_for(1ms) != std::future_status::ready; });
  };
  const auto pass = [&](Duration time) {
    // Steps the clock second by second, and only when a send sleeps on it, so that no step is lost
    // before a send waits for it. It stops early when no send is pending.
    for (Duration passed{}; passed < time && pending();) {
      if (clock.Sleepers(1s) != 0) {
        clock.Advance(1s);
        passed += 1s;
      }
    }
  };
  pass(2min);  // Well past the time in which the node must take a transaction.
  // Mining comes after the long wait, so the sends must have outlasted it without a receipt. The
  // next minute lets them find the block.
  ASSERT_OK(client_->RPC().Call(context_, "evm_mine"));
  pass(1min);
  ASSERT_FALSE(pending());

  for (uint64_t nonce = 0; nonce < 2; ++nonce) {
    const txmgr::SendResponse response = sends[nonce].get();
    EXPECT_OK(response.Receipt);
    // Nonces 0 and 1, not 2 and 3: the new manager takes up the nonces of the waiting
    // transactions. The payee therefore gets 2 in all, not 4.
    EXPECT_EQ(response.Nonce, nonce);
  }
  EXPECT_THAT(client_->BalanceAt(context_, kPayee, kLatest), Gives(BigInt(2)));
}

INSTANTIATE_TEST_SUITE_P(Over, RealNode, testing::Values("HTTP", "WebSocket", "IPC"),
                         [](const auto& info) { return info.param; });

using RealNodeStream = RealNode;

TEST_P(RealNodeStream, NotifiesOfHeadsAndLogs) {
  Channel<chain::Header> heads;
  Channel<chain::Log> logs;
  // Both subscriptions are made before the transaction is sent, or its block and log could pass
  // unnoticed.
  const auto head_subscription = Must(client_->SubscribeNewHead(context_, heads));
  const auto log_subscription = Must(client_->SubscribeFilterLogs(context_, {}, logs));

  const chain::Receipt receipt = Must(Manager()->Send(context_, {.TxData = kCreation}));
  EXPECT_THAT(Must(heads.Receive(context_)).Hash(), Gives(receipt.BlockHash));
  EXPECT_EQ(Must(logs.Receive(context_)).TxHash, receipt.TxHash);
}

TEST_P(RealNodeStream, TakesABlobTransaction) {
  txmgr::TxCandidate candidate{.Blobs = std::vector<kzg::Blob>(1), .To = kPayee};
  // Byte 31 is the last of the blob's first 32-byte field element, so that element is 1, well
  // below the field's modulus.
  candidate.Blobs[0][31] = 1;

  const chain::Receipt receipt = Must(Manager()->Send(context_, candidate));
  EXPECT_EQ(receipt.Type, chain::BlobTxType);
  // One blob costs 2^17 = 131072 blob gas.
  EXPECT_EQ(receipt.BlobGasUsed, 1 << 17);
}

TEST_P(RealNodeStream, GetsATransactionAgainThatItHasDropped) {
  ASSERT_OK(client_->RPC().Call(context_, "evm_setAutomine", false));
  // A short timeout makes the manager publish again soon after the node has dropped the
  // transaction.
  const auto manager = Manager(/*resubmission=*/200ms);
  auto send = manager->SendAsync(context_, {.To = kPayee, .Value = 1});
  Await([&] { return Must(client_->PendingNonceAt(context_, manager->From())) == 1; });

  // Mining is still off here, so the transaction cannot have been mined before it is dropped. It
  // is turned on afterwards, so the next publication goes into a block. The balance of 1 shows
  // that the transfer was made once.
  ASSERT_OK(client_->RPC().Call(context_, "anvil_dropAllTransactions"));
  ASSERT_OK(client_->RPC().Call(context_, "evm_setAutomine", true));
  EXPECT_OK(send.Response.get().Receipt);
  EXPECT_THAT(client_->BalanceAt(context_, kPayee, kLatest), Gives(BigInt(1)));
}

// HTTP is left out because a node can push notifications only over a connection that stays open.
INSTANTIATE_TEST_SUITE_P(Over, RealNodeStream, testing::Values("WebSocket", "IPC"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace cv::eth
