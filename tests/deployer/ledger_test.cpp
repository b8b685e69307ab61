#include "deployer/broadcaster/ledger.h"

#include "chain/signer.h"
#include "crypto/keys.h"
#include "support/matchers.h"

namespace cv::deployer {
namespace {

chain::Transaction Signed(uint64_t nonce, int64_t tip) {
  static const crypto::PrivateKey key = Must(crypto::GenerateKey());
  const chain::DynamicFeeTx payload = {
      .ChainID = 900, .Nonce = nonce, .GasTipCap = tip, .GasFeeCap = 100, .Gas = 21'000};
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
TEST(Ledger, EndsAtTheLastVersionThatItCanPublish) {
  Ledger ledger;
  ledger.Open({{.Nonce = 9, .Hash = BigToHash(9)}}, {});
  EXPECT_EQ(ledger.End(), 0);
  ASSERT_OK(ledger.Add("deploy-tessaran", Signed(2, 1)));
  EXPECT_EQ(ledger.End(), 3);
}

TEST(Ledger, RefusesARecordWhoseBytesAreAnotherTransaction) {
  const chain::Transaction tx = Signed(3, 1);
  RecordedTransaction recorded = {
      .Nonce = 3, .Hash = Must(Signed(3, 2).Hash()), .Raw = GzipBytes(Must(tx.MarshalBinary()))};
  EXPECT_THAT(DecodeRecorded(recorded), FailsWith(HasSubstr("is another")));
  recorded.Raw.reset();
  EXPECT_THAT(DecodeRecorded(recorded), Fails());
}

}  // namespace
}  // namespace cv::deployer
