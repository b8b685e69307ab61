/*
 * Checks small records that reach the node as JSON: block selectors, block references, transaction
 * conditions, genesis accounts and state accounts. Their readers differ in strictness, and the
 * cases pin down what each accepts. Where reading allows several spellings, writing gives a single
 * full form.
 */
#include "chain/alloc.h"
#include "chain/block_number.h"
#include "chain/block_ref.h"
#include "chain/conditional.h"
#include "chain/helpers.h"
#include "chain/state_account.h"

namespace cv::chain {
namespace {

TEST(BlockSelector, ReadsTagsNumbersAndHashes) {
  // A selector's text or the error's text comes back as a string, so that good and bad input can
  // be compared alike.
  const auto read = [](std::string text) {
    const auto selector = json::Unmarshal<BlockNumberOrHash>(std::move(text));
    return selector ? selector->String() : std::string(selector.error().String());
  };
  EXPECT_EQ(read(R"("safe")"), "safe");
  EXPECT_EQ(read(R"("0x0")"), "earliest");
  EXPECT_EQ(read(R"({"blockNumber":"0xff"})"), "0xff");
  EXPECT_EQ(read(fmt::format(R"("{}")", MaxHash)), MaxHash.String());
  EXPECT_EQ(read("{}"), "nil");
  // 0x8000000000000000 is 2^63, one more than a signed 64-bit number can hold. Negative values are
  // taken by the tags, and -5 matches none of them.
  EXPECT_EQ(read(R"("0x8000000000000000")"), "blocknumber too high");
  EXPECT_EQ(read(fmt::format(R"({{"blockNumber":"0x1","blockHash":"{}"}})", MaxHash)),
            "cannot specify both BlockHash and BlockNumber, choose one or the other");
  // A tag must match exactly; the leading space is not trimmed.
  EXPECT_THAT(json::Unmarshal<BlockNumber>(R"(" latest")"), Fails());
  EXPECT_EQ(BlockNumber(-5).String(), "<invalid -5>");
}

TEST(BlockRef, HasItsTextAndJSONForms) {
  const L2BlockRef ref{{.Hash = MaxHash, .Number = 7}};
  EXPECT_EQ(ref.TerminalString(), "ffffff..ffffff:7");
  EXPECT_EQ(KeysOf(ref), "hash number parentHash timestamp l1origin sequenceNumber");
  // Block 0 has no parent, so the number stays 0 and does not wrap around.
  EXPECT_EQ(L1BlockRef().ParentID().Number, 0);
}

TEST(Conditional, IsPricedValidatedAndReadStrictly) {
  const TransactionConditional conditional{
      .KnownAccounts = {{Address(), {.StorageRoot = MaxHash}},
                        {MaxAddress, {.StorageSlots = {{Hash(), MaxHash}, {MaxHash, MaxHash}}}}},
      .BlockNumberMin = 10,
      .TimestampMin = 5,
      .TimestampMax = 4};
  // An account costs 1, plus 1 for a storage root or 1 for each slot: 2 and 3 here. The block
  // bounds and the time bounds add 1 each, even when both ends of a pair are set.
  EXPECT_EQ(conditional.Cost(), 2 + 3 + 1 + 1);
  EXPECT_THAT(conditional.Validate(),
              FailsWith("timestamp minimum constraint must be less than the maximum"));
  EXPECT_THAT(ReadChanged(conditional, R"("blockNumberMin":"0xa")"), Gives(conditional));
  // Unknown members are an error here, as a condition that went unnoticed would not be enforced.
  EXPECT_THAT(ReadChanged(conditional, R"("foo":1)"), FailsWith(HasSubstr("unknown field")));
}

TEST(GenesisAlloc, ReadsShortFormsAndWritesFullOnes) {
  const auto alloc = json::Unmarshal<GenesisAlloc>(
      fmt::format(R"({{"{:040}":{{"balance":"1000","nonce":2,"storage":{{"01":"0x02"}}}}}})", 9));
  ASSERT_OK(alloc);
  EXPECT_THAT(json::Marshal(*alloc),
              Gives(fmt::format(R"({{"0x{:040}":{{"storage":{{"0x{:064}":"0x{:064}"}},)"
                                R"("balance":"0x3e8","nonce":"0x2"}}}})",
                                9, 1, 2)));
}

TEST(GenesisAlloc, RefusesMalformedAccounts) {
  // Storage hex may be short, but it needs whole bytes and a lowercase prefix, so 0x1 and 0X01
  // fail. 66 digits are 33 bytes, one more than a word holds.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"("balance":null)", "missing required field 'balance' for Account"},
      {R"("balance":"-1")", "negative balance"},
      {R"("storage":{"0x1":"0x01"})", R"(invalid hex storage key/value "0x1")"},
      {R"("storage":{"0X01":"0x01"})", R"(invalid hex storage key/value "0X01")"},
      {fmt::format(R"("storage":{{"01":"{:066}"}})", 0), "too many hex characters"},
  };
  for (const auto& [changes, message] : cases) {
    EXPECT_THAT(ReadChanged(Account{.Balance = 0}, changes),
                FailsWith(HasSubstr(std::string(message))));
  }
}

TEST(StateAccount, SlimFormDropsOnlyTheEmptyHashes) {
  // The list has four empty items: a zero nonce, a zero balance, and the two empty hashes, which
  // are shortened to nothing.
  EXPECT_EQ(SlimAccountRLP({}), FromHex("c480808080"));
  // The second account has neither hash at its empty value, so both must survive the slim form.
  // Expanding must reproduce the full encoding byte for byte.
  for (const StateAccount& account : {StateAccount(), {1, U256::Max(), MaxHash, MaxHash}}) {
    EXPECT_THAT(FullAccountRLP(SlimAccountRLP(account)), Gives(Must(rlp::EncodeToBytes(account))));
  }
}

}  // namespace
}  // namespace cv::chain
