#include "deployer/broadcaster/ledger.h"

#include "chain/hashes.h"
#include "chain/signer.h"
#include "crypto/keys.h"
#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/reconciliation.h"
#include "deployer/pauses_pass_at_once.h"
#include "deployer/pipeline/record_signer.h"
#include "deployer/scripted_node.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/peer.h"

namespace cv::deployer {
namespace {

const crypto::PrivateKey& OwnKey() {
  static const crypto::PrivateKey key = Must(crypto::GenerateKey());
  return key;
}

chain::Transaction Signed(uint64_t nonce, int64_t tip, std::optional<Address> to = std::nullopt,
                          const crypto::PrivateKey& key = OwnKey()) {
  const chain::DynamicFeeTx payload = {
      .ChainID = 900, .Nonce = nonce, .GasTipCap = tip, .GasFeeCap = 100, .Gas = 21'000, .To = to};
  return Must(
      chain::SignTx(chain::NewTx(payload), chain::LatestSignerForChainID(BigInt(900)), key));
}

TEST(Ledger, WritesEachVersionOnceBeforeItCounts) {
  std::vector<std::vector<RecordedTransaction>> written;
  Status refusal;
  Ledger ledger;
  ledger.Open({}, [&](const std::vector<RecordedTransaction>& record) {
    written.push_back(record);
    return refusal;
  });

  const chain::Transaction first = Signed(4, 1);
  const chain::Transaction again = Signed(4, 2);
  ASSERT_OK(ledger.Add("deploy-tessaran", first));
  ASSERT_OK(ledger.Add("deploy-tessaran", first));
  ASSERT_OK(ledger.Add("deploy-tessaran", Signed(5, 1)));
  ASSERT_OK(ledger.Add("deploy-tessaran", again));
  EXPECT_EQ(written.size(), 3) << "a known version is not written again";

  const std::vector<RecordedTransaction> versions = ledger.At(4);
  ASSERT_EQ(versions.size(), 2);
  EXPECT_EQ(versions[1].Hash, Must(again.Hash()));
  EXPECT_EQ(Must(DecodeRecorded(versions[0])).GasTipCap(), first.GasTipCap());
  EXPECT_EQ(ledger.FirstNonceOf("deploy-tessaran"), 4);
  EXPECT_EQ(ledger.FirstNonceOf("deploy-implementations"), std::nullopt);
  EXPECT_EQ(ledger.End(), 6);

  // A replacement signed while another stage runs, as when the record is reconciled, is the
  // first's.
  ASSERT_OK(ledger.Add("init", Signed(5, 2)));
  EXPECT_EQ(ledger.At(5).back().Stage, "deploy-tessaran");

  // A version that can't be written is not recorded, and so must not be published.
  refusal = Error("disk full");
  EXPECT_THAT(ledger.Add("deploy-implementations", Signed(6, 1)),
              FailsWith(HasSubstr("failed to record transaction")));
  EXPECT_EQ(ledger.End(), 6);
}

// A state of an earlier version kept hashes without the bytes, which can't be published again.
// A nonce that ends while it is settled stands as its receipt says, whichever version ended it: one
// that reverted did nothing, and is not taken as mined.
TEST(Account, TakesASettledNonceAsItsReceiptSays) {
  const chain::Transaction tx = Signed(4, 1);
  for (const uint64_t status : {chain::ReceiptStatusSuccessful, chain::ReceiptStatusFailed}) {
    Account account(nullptr, Address());
    chain::Receipt receipt;
    receipt.Status = status;
    receipt.TxHash = Must(tx.Hash());
    account.Settled({.Nonce = 4, .Stage = "deploy-tessaran", .Versions = {tx}}, receipt);
    EXPECT_EQ(account.StandingAt(4)->Standing, status == chain::ReceiptStatusSuccessful
                                                   ? NonceStanding::kMined
                                                   : NonceStanding::kReverted);
  }
}

// A version signed in this run at a nonce that the run found standing is the nonce's last.
TEST(Account, GivesTheVersionsSignedSinceTheNonceWasFoundAfterIt) {
  Account account(nullptr, Address());
  account.Ledger().Open({}, {});
  const chain::Transaction found = Signed(4, 1);
  const chain::Transaction raised = Signed(4, 2);
  ASSERT_OK(account.Ledger().Add("deploy-tessaran", found));
  account.Settled({.Nonce = 4, .Stage = "deploy-tessaran", .Versions = {found}}, {});
  ASSERT_OK(account.Ledger().Add("deploy-tessaran", raised));
  const std::vector<chain::Transaction> versions = account.RecordedAt(4);
  ASSERT_EQ(versions.size(), 2);
  EXPECT_EQ(Must(versions.back().Hash()), Must(raised.Hash()));
}

// What the manager reports mined at a nonce of the table is the entry's from then on, the version
// that the record holds included, as the transfer of nothing that ended the nonce: the entry gives
// that version, not the one that it replaced.
TEST(Account, TakesWhatTheManagerReportsMinedIntoTheTable) {
  const Address self;
  const chain::Transaction replaced = Signed(4, 1, BigToAddress(7));
  const chain::Transaction transfer = Signed(4, 2, self);
  for (const bool settled : {true, false}) {
    SCOPED_TRACE(settled ? "published again" : "sent in the stage");
    Account account(nullptr, self);
    account.Ledger().Open({}, {});
    ASSERT_OK(account.Ledger().Add("deploy-tessaran", replaced));
    ASSERT_OK(account.Ledger().Add("deploy-tessaran", transfer));
    chain::Receipt receipt{.Status = chain::ReceiptStatusSuccessful,
                           .TxHash = Must(transfer.Hash())};
    const NonceStanding found = {.Nonce = 4, .Stage = "deploy-tessaran", .Versions = {replaced}};
    if (settled) {
      account.Settled(found, receipt);
    } else {
      account.Settled(found,
                      {.Status = chain::ReceiptStatusFailed, .TxHash = Must(replaced.Hash())});
      account.Mined(4, receipt);
    }
    ASSERT_TRUE(account.MinedAt(4));
    EXPECT_EQ(account.MinedAt(4)->Standing, NonceStanding::kMined);
    EXPECT_EQ(Must(account.VersionAt(4)->Hash()), Must(transfer.Hash()));
  }
}

// A version signed in this run at a nonce that the table lacks gets an entry there, of the stage
// that signs, which the manager's reports change: the questions about the nonce are answered from
// it, before and after it is mined, and after it is lost.
TEST(Account, AnswersFromTheTableANonceSignedInTheRun) {
  const chain::Transaction mined = Signed(9, 1, BigToAddress(7));
  const chain::Transaction lost = Signed(10, 1, BigToAddress(7));
  Account account(nullptr, Address());
  account.Ledger().Open({}, {});
  account.SetStage("deploy-tessaran");
  ASSERT_OK(account.Signed(mined));
  ASSERT_OK(account.Signed(lost));

  for (const chain::Transaction& tx : {mined, lost}) {
    const std::optional<NonceStanding> sent = account.StandingAt(tx.Nonce());
    ASSERT_TRUE(sent) << tx.Nonce();
    EXPECT_EQ(sent->Stage, "deploy-tessaran");
    EXPECT_EQ(static_cast<int>(sent->Standing), static_cast<int>(NonceStanding::kSent));
    ASSERT_EQ(sent->Versions.size(), 1);
    EXPECT_EQ(Must(sent->Versions.front().Hash()), Must(tx.Hash()));
    EXPECT_FALSE(account.MinedAt(tx.Nonce()));
  }

  account.Mined(9, {.Status = chain::ReceiptStatusSuccessful, .TxHash = Must(mined.Hash())});
  account.Lost(10);
  ASSERT_TRUE(account.MinedAt(9)) << "the manager's report of it is the table's";
  EXPECT_EQ(Must(account.MinedAt(9)->Version().Hash()), Must(mined.Hash()));
  EXPECT_EQ(static_cast<int>(account.StandingAt(10)->Standing),
            static_cast<int>(NonceStanding::kLost));
  EXPECT_FALSE(account.MinedAt(10));
  EXPECT_EQ(Must(account.VersionAt(10)->Hash()), Must(lost.Hash()));
}

// A version that the record dropped, as one that a transfer of nothing replaced, is never published
// or taken up again: the account gives only what was signed at its nonce besides, also once the
// record is read again.
TEST(Account, NeverGivesADroppedVersionAgain) {
  std::vector<RecordedTransaction> written;
  Account account(nullptr, Address());
  account.Ledger().Open({}, [&](const std::vector<RecordedTransaction>& record) {
    written = record;
    return Status();
  });
  const chain::Transaction dropped = Signed(4, 1);
  const chain::Transaction kept = Signed(4, 2);
  ASSERT_OK(account.Ledger().Add("deploy-implementations", dropped));
  ASSERT_OK(account.Ledger().Add("deploy-implementations", kept));
  ASSERT_OK(account.Ledger().Drop({Must(dropped.Hash())}));

  Account reopened(nullptr, Address());
  reopened.Ledger().Open(written, {});
  for (const Account* read : {&account, &reopened}) {
    const std::vector<chain::Transaction> versions = read->RecordedAt(4);
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(Must(versions.front().Hash()), Must(kept.Hash()));
    const std::optional<chain::Transaction> last = read->VersionAt(4);
    ASSERT_TRUE(last);
    EXPECT_EQ(Must(last->Hash()), Must(kept.Hash()));
  }
}

// What a stage went on without is no version to publish or begin at; what L1 refused after a
// stage's last version is marked on that version alone.
TEST(Ledger, PassesOverWhatAStageWentOnWithout) {
  std::vector<RecordedTransaction> written;
  Ledger ledger;
  ledger.Open({}, [&](const std::vector<RecordedTransaction>& record) {
    written = record;
    return Status();
  });
  for (uint64_t nonce = 4; nonce < 7; ++nonce) {
    ASSERT_OK(ledger.Add("deploy-implementations", Signed(nonce, 1)));
  }
  ASSERT_OK(ledger.PassOver({4, 5}));
  EXPECT_TRUE(ledger.At(4).empty());
  EXPECT_EQ(ledger.FirstNonceOf("deploy-implementations"), 6);
  EXPECT_EQ(ledger.End(), 7);
  ASSERT_OK(ledger.MarkNextRefused("deploy-implementations"));
  ASSERT_EQ(written.size(), 3);
  EXPECT_TRUE(written[0].PassedOver && written[1].PassedOver && !written[2].PassedOver);
  EXPECT_TRUE(!written[1].NextRefused && written[2].NextRefused);

  ASSERT_OK(ledger.PassOver({6}));
  EXPECT_EQ(ledger.End(), 0);
  EXPECT_EQ(ledger.FirstNonceOf("deploy-implementations"), std::nullopt);
}

TEST(Ledger, EndsAtTheLastVersionThatItCanPublish) {
  Ledger ledger;
  ledger.Open({{.Nonce = 9, .Hash = BigToHash(9)}}, {});
  EXPECT_EQ(ledger.End(), 0);
  ASSERT_OK(ledger.Add("deploy-tessaran", Signed(2, 1)));
  EXPECT_EQ(ledger.End(), 3);
}

// A state of an earlier version kept the transactions of the stage that it had not recorded by
// their hashes alone, and named no stage. The ledger gives them that stage when it opens the
// record, and writes that with the next change, not before.
TEST(Ledger, GivesTheHashesOfAnEarlierVersionTheStageThatTheStateLacks) {
  const chain::Transaction tessaran = Signed(0, 1);
  std::vector<std::vector<RecordedTransaction>> written;
  Ledger ledger;
  ledger.Open(
      {{.Nonce = 3, .Hash = BigToHash(3)},
       {.Nonce = 0,
        .Stage = "deploy-tessaran",
        .Hash = Must(tessaran.Hash()),
        .Raw = GzipBytes(Must(tessaran.MarshalBinary()))},
       {.Nonce = 2, .Hash = BigToHash(2)}},
      [&](const std::vector<RecordedTransaction>& record) {
        written.push_back(record);
        return Status();
      },
      "deploy-implementations");
  EXPECT_THAT(written, testing::IsEmpty());
  EXPECT_EQ(ledger.FirstNonceOf("deploy-implementations"), 2);
  EXPECT_EQ(ledger.FirstNonceOf("deploy-tessaran"), 0);
  EXPECT_EQ(ledger.FirstNonceOf(""), std::nullopt);

  // Another version at one of their nonces, signed while another stage runs, is theirs.
  ASSERT_OK(ledger.Add("init", Signed(3, 2)));
  ASSERT_EQ(written.size(), 1);
  std::vector<std::string> stages;
  for (const RecordedTransaction& tx : written[0]) {
    stages.push_back(tx.Stage);
  }
  EXPECT_THAT(stages, testing::ElementsAre("deploy-tessaran", "deploy-implementations",
                                           "deploy-implementations", "deploy-implementations"));
}

// The versions that the record holds are decoded where it has their bytes, and found by their hash
// where a state of an earlier version kept that alone; a lookup that fails fails the read.
TEST(Ledger, GivesItsVersionsAsDecodedOrFound) {
  const chain::Transaction kept = Signed(1, 1);
  const chain::Transaction found = Signed(2, 1);
  Ledger ledger;
  ledger.Open({{.Nonce = 2, .Hash = Must(found.Hash())},
               {.Nonce = 4, .Hash = BigToHash(4)},
               {.Nonce = 1,
                .Stage = "deploy-tessaran",
                .Hash = Must(kept.Hash()),
                .Raw = GzipBytes(Must(kept.MarshalBinary()))}},
              {}, "deploy-tessaran");
  const auto hashes = [](const std::vector<chain::Transaction>& txs) {
    std::vector<Hash> hashes;
    for (const chain::Transaction& tx : txs) {
      hashes.push_back(Must(tx.Hash()));
    }
    return hashes;
  };

  EXPECT_THAT(hashes(Must(ledger.Versions({}))), testing::ElementsAre(Must(kept.Hash())));
  const RecordLookup node =
      [&](const RecordedTransaction& recorded) -> Result<std::optional<chain::Transaction>> {
    if (recorded.Hash == Must(found.Hash())) {
      return found;
    }
    return std::nullopt;
  };
  EXPECT_THAT(hashes(Must(ledger.Versions(node))),
              testing::ElementsAre(Must(kept.Hash()), Must(found.Hash())));
  EXPECT_THAT(
      ledger.Versions([](const RecordedTransaction&) -> Result<std::optional<chain::Transaction>> {
        return Error("connection refused");
      }),
      FailsWith(HasSubstr("connection refused")));
}

// The key that signed the record is checked by the bytes of each version, and by the node's copy of
// one that a state of an earlier version kept by its hash alone. A record of which the node has no
// copy can't be checked: the run goes on, and the log says so.
TEST(RecordSigner, RefusesARecordThatAnotherAccountSigned) {
  const crypto::PrivateKey other = Must(crypto::GenerateKey());
  const Address own = crypto::PubkeyToAddress(OwnKey().Public());
  const auto with_bytes = [](const chain::Transaction& tx) {
    return RecordedTransaction{.Nonce = tx.Nonce(),
                               .Stage = "deploy-tessaran",
                               .Hash = Must(tx.Hash()),
                               .Raw = GzipBytes(Must(tx.MarshalBinary()))};
  };
  const auto by_hash = [](const chain::Transaction& tx) {
    return RecordedTransaction{.Nonce = tx.Nonce(), .Hash = Must(tx.Hash())};
  };
  const chain::Transaction mine = Signed(0, 1);
  const chain::Transaction theirs = Signed(1, 1, std::nullopt, other);
  const chain::Transaction hashed_mine = Signed(1, 1);
  const struct {
    const char* name;
    std::vector<RecordedTransaction> record;
    std::vector<chain::Transaction> node;
    bool refused;
    bool unchecked;
  } cases[] = {
      {"bytes of the key's", {with_bytes(mine)}, {}, false, false},
      {"bytes of another's", {with_bytes(mine), with_bytes(theirs)}, {}, true, false},
      {"a copy of another's", {with_bytes(mine), by_hash(theirs)}, {theirs}, true, false},
      {"a copy of the key's",
       {with_bytes(mine), by_hash(hashed_mine)},
       {hashed_mine},
       false,
       false},
      {"no copy", {with_bytes(mine), by_hash(theirs)}, {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    ledger.Open(c.record, {}, "deploy-implementations");
    const RecordLookup node =
        [&](const RecordedTransaction& recorded) -> Result<std::optional<chain::Transaction>> {
      for (const chain::Transaction& tx : c.node) {
        if (Must(tx.Hash()) == recorded.Hash) {
          return tx;
        }
      }
      return std::nullopt;
    };
    const test::LogCapture log;
    const Status checked = pipeline::CheckRecordSigner(ledger, own, node, log.Logger());
    if (c.refused) {
      EXPECT_THAT(checked, FailsWith(HasSubstr(fmt::format(
                               "signed by {}, but the key given is that of {}",
                               crypto::PubkeyToAddress(other.Public()).Hex(), own.Hex()))));
    } else {
      EXPECT_OK(checked);
    }
    EXPECT_EQ(log.Text().find("can't be checked") != std::string::npos, c.unchecked);
  }
}

TEST(Ledger, RefusesARecordWhoseBytesAreAnotherTransaction) {
  const chain::Transaction tx = Signed(3, 1);
  RecordedTransaction recorded = {
      .Nonce = 3, .Hash = Must(Signed(3, 2).Hash()), .Raw = GzipBytes(Must(tx.MarshalBinary()))};
  EXPECT_THAT(DecodeRecorded(recorded), FailsWith(HasSubstr("is another")));
  recorded.Raw.reset();
  EXPECT_THAT(DecodeRecorded(recorded), Fails());
}

TEST(Ledger, TakesAReceiptAtAFreeNonceForMinedOnlyOnceTheCountHasPassedIt) {
  const chain::Transaction tx = Signed(5, 1);
  const chain::Header block = {
      .UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash, .Number = BigInt(6)};
  const Hash block_hash = Must(block.Hash());
  const chain::Receipt receipt = {.Status = chain::ReceiptStatusSuccessful,
                                  .TxHash = Must(tx.Hash()),
                                  .BlockHash = block_hash,
                                  .BlockNumber = BigInt(6)};
  const std::string header = Must(json::Marshal(block));

  struct Case {
    std::string Name;
    std::string CountNow;  ///< What the node's count is when it is read again.
    NonceStanding::Kind Standing;
  };
  const Case cases[] = {
      // The node's chain holds the receipt's block, but its state has nonce 5 free, as after a
      // reorganisation that raced with the block: the version is published again.
      {"the count stays", R"("0x5")", NonceStanding::kLost},
      // The version was mined after the count was read.
      {"the count moved", R"("0x6")", NonceStanding::kMined},
  };
  for (const Case& test : cases) {
    const auto node = std::make_shared<ScriptedNode>();
    node->Script = {
        {"eth_getTransactionReceipt", {Must(json::Marshal(receipt))}},
        {"eth_getBlockByNumber", {header}},
        {"eth_getTransactionCount", {test.CountNow}},
        {"eth_getTransactionByHash", {"null"}},
    };
    eth::Client l1(Must(rpc::Client::Dial(
        Context(), [&](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
    Ledger ledger;
    ledger.Open({}, {});
    ASSERT_OK(ledger.Add("deploy-tessaran", tx));

    const auto standings = ReadStandings(
        Context(), ledger,
        {.Node = l1,
         .Account = BigToAddress(1),
         .Count = 5,
         .Finished = [](std::string_view) { return false; },
         .Recount = [&] { return l1.NonceAt(Context(), BigToAddress(1), eth::kLatest); }});
    ASSERT_OK(standings) << test.Name;
    ASSERT_TRUE(standings->contains(5)) << test.Name;
    EXPECT_EQ(static_cast<int>(standings->at(5).Standing), static_cast<int>(test.Standing))
        << test.Name;
    EXPECT_EQ(node->Asked["eth_getTransactionCount"], 1) << test.Name;
  }
}

// A node without the receipts of old transactions and without old state can't say who used a
// nonce of a stage that is not finished: the refusal says so, and blames no other sender.
TEST(Ledger, SaysWhatANodeWithoutOldTransactionsOrStateCantTell) {
  const chain::Transaction tx = Signed(5, 1);
  const auto node = std::make_shared<ScriptedNode>();
  node->Script = {
      {"eth_getTransactionReceipt", {"null"}},
      {"eth_getTransactionByHash", {"null"}},
      {"eth_blockNumber", {R"("0x9")"}},
  };
  eth::Client l1(Must(rpc::Client::Dial(
      Context(), [&](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
  Ledger ledger;
  ledger.Open({}, {});
  ASSERT_OK(ledger.Add("deploy-tessaran", tx));

  PausesPassAtOnce clock;
  const auto standings = ReadStandings(
      Context(clock), ledger,
      {.Node = l1,
       .Account = BigToAddress(1),
       .Count = 6,
       .Finished = [](std::string_view) { return false; },
       .Recount = [&] { return l1.NonceAt(Context(), BigToAddress(1), eth::kLatest); }});
  EXPECT_THAT(standings,
              FailsWith(AllOf(HasSubstr("nonce 5 of"), HasSubstr("is used on L1"),
                              HasSubstr(Must(tx.Hash()).Hex()), HasSubstr("an archive node"),
                              Not(HasSubstr("another sender")))));
}

}  // namespace
}  // namespace cv::deployer
