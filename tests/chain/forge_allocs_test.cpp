/*
 * Checks that the JSON of account allocations is reproduced exactly, and which departures from it
 * are accepted or refused on reading.
 */
#include "chain/forge_allocs.h"

#include "chain/helpers.h"

namespace cv::chain {
namespace {

constexpr Address kAlice = HexToAddress("0xA11CE");
constexpr Address kBob = HexToAddress("0xB0B");

TEST(ForgeAllocs, RoundTripsAndReadsStrictly) {
  const std::string word = HexToHash("01").Hex();
  // Marshalling must return this exact text, so it is compact, has Bob's lower address first and
  // keeps the writer's key order. The balance is a 1 and 50 zero hex digits: 16^50 = 2^200.
  const std::string text = fmt::format(
      R"({{"{}":{{"balance":"0x0"}},)"
      R"("{}":{{"code":"0x00","storage":{{"{}":"{}"}},"balance":"0x1{:050}","nonce":"0x1"}}}})",
      kBob.MarshalText(), kAlice.MarshalText(), word, word, 0);
  const auto allocs = Must(json::Unmarshal<ForgeAllocs>(text));
  EXPECT_EQ(allocs.Accounts.at(kAlice).Balance, BigInt(1) << 200);
  EXPECT_THAT(json::Marshal(allocs), Gives(text));

  const auto read = [](std::string_view account) {
    return json::Unmarshal<ForgeAllocs>(fmt::format(R"({{"{}":{}}})", kBob, account));
  };
  // An unknown member is ignored, and a missing balance is read as zero, not as unset.
  EXPECT_THAT(read(R"({"secretKey":"0x01"})"), Gives(ForgeAllocs{{{kBob, {.Balance = 0}}}}));

  // What the writer makes of an account without a balance, it reads back as a zero balance.
  const ForgeAllocs unfunded{{{kBob, {.Nonce = 2}}}};
  const std::string written = Must(json::Marshal(unfunded));
  EXPECT_THAT(written, HasSubstr(R"("balance":null)"));
  EXPECT_THAT(json::Unmarshal<ForgeAllocs>(written),
              Gives(ForgeAllocs{{{kBob, {.Balance = 0, .Nonce = 2}}}}));
  // Quantities must be hex strings without leading zeroes, so a decimal string, 0x0100 and a bare
  // JSON number all fail. Storage keys and values must be full words.
  for (const std::string_view account : {R"({"balance":"10"})", R"({"balance":"0x0100"})",
                                         R"({"nonce":1})", R"({"storage":{"0x01":"0x01"}})"}) {
    EXPECT_THAT(read(account), Fails()) << account;
  }
}

}  // namespace
}  // namespace cv::chain
