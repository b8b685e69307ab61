/*
 * Checks how accounts and their URLs are written, read, shortened and ordered, how text is hashed
 * for signing, and how derivation paths are parsed. The path tests pair each input with its
 * canonical form or with a part of the error, and the last one reuses a single path to show what a
 * failed read leaves behind.
 */
#include "accounts/account.h"

#include "accounts/derivation_path.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/keccak.h"
#include "support/matchers.h"

namespace cv::accounts {
namespace {

TEST(Account, JSON) {
  const Account account = {HexToAddress("0xAB"), {"keystore", "/a b"}};
  const std::string text =
      R"({"address":"0x00000000000000000000000000000000000000ab","url":"keystore:///a b"})";
  EXPECT_THAT(json::Marshal(account), Gives(text));
  EXPECT_THAT(json::Unmarshal<Account>(text), Gives(account));

  // An empty scheme, no separator and two separators all give the same error.
  for (const char* url : {R"("://x")", R"("x")", R"("a://b://c")"}) {
    EXPECT_THAT(json::Unmarshal<URL>(url), FailsWith("protocol scheme missing")) << url;
  }
}

TEST(Account, URLsShortenAndSort) {
  EXPECT_EQ((URL{"", std::string(32, 'x')}).TerminalString(), std::string(32, 'x'));
  // The dots do not count towards the limit: 33 characters become 31 and two dots.
  EXPECT_EQ((URL{"", std::string(33, 'x')}).TerminalString(), std::string(31, 'x') + "..");
  // The scheme decides before the path does.
  EXPECT_LT((URL{"a", "z"}), (URL{"b", "a"}));
}

TEST(Account, TextHash) {
  // The 3 is the length of "abc" in decimal. The first byte stands apart because in one literal
  // the E after \x19 would be read as another hex digit.
  const std::string message = '\x19' + std::string("Ethereum Signed Message:\n3abc");
  EXPECT_EQ(TextAndHash(AsBytes("abc")), std::pair(Keccak256(AsBytes(message)), message));
}

TEST(DerivationPath, Parses) {
  // A path without "m/" continues m/44'/60'/0'/0. Prefixes choose the base, so 010 is 8 and 0O17
  // is 15. A hardened component is its number plus 2^31, which is why 4294967295 prints as
  // 2147483647'.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"m/44'/60'/0'/0/0", "m/44'/60'/0'/0/0"},
      {"1/2'", "m/44'/60'/0'/0/1/2'"},
      {" m / 44 ' / 0x3c' ", "m/44'/60'"},
      {"m/010/0O17/0b11/+0X1f/-0", "m/8/15/3/31/0"},
      {"m/4294967295/2147483647'", "m/2147483647'/2147483647'"},
  };
  for (const auto& [text, canonical] : cases) {
    EXPECT_THAT(ParseDerivationPath(text).map(&DerivationPath::String), Gives(canonical)) << text;
  }
  // The default path is that same base with one more 0, so parsing "0" gives it.
  EXPECT_THAT(json::Unmarshal<DerivationPath>(Must(json::Marshal(DefaultBaseDerivationPath()))),
              Gives(Must(ParseDerivationPath("0"))));
}

TEST(DerivationPath, RefusesMalformedText) {
  // Only one quote is taken off, so 44'' leaves 44' as the bad number. 08 fails as octal, and
  // 2147483648' would pass 32 bits once 2^31 is added.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"m", "empty derivation path"},
      {"", "ambiguous path"},
      {"/44'", "ambiguous path"},
      {"m/", "invalid component: "},
      {"m/44''", "invalid component: 44'"},
      {"m/08", "invalid component: 08"},
      {"m/0x", "invalid component: 0x"},
      {"m/0x-1", "invalid component: 0x-1"},
      {"m/-1", "component -1 out of allowed range [0, 4294967295]"},
      {"m/4294967296", "component 4294967296 out of allowed range [0, 4294967295]"},
      {"m/2147483648'", "component 2147483648 out of allowed hardened range [0, 2147483647]"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(ParseDerivationPath(text), FailsWith(HasSubstr(message))) << text;
  }
}

TEST(DerivationPath, FailedReadLeavesItEmpty) {
  DerivationPath path = DefaultBaseDerivationPath();
  EXPECT_THAT(json::DecodeInto(Must(json::Parse("44")), path), Fails());
  EXPECT_EQ(path, DefaultBaseDerivationPath()) << "not a string, so nothing was read";

  // This is a string, so the old path is dropped before parsing fails.
  EXPECT_THAT(json::DecodeInto(Must(json::Parse(R"("m/44''")")), path),
              FailsWith(HasSubstr("invalid component: 44'")));
  EXPECT_EQ(path, DerivationPath());

  ASSERT_OK(json::DecodeInto(Must(json::Parse(R"("m/1")")), path));
  EXPECT_EQ(path, DerivationPath{{1}});
}

}  // namespace
}  // namespace cv::accounts
