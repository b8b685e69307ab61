/*
 * These tests compare the keys HDWallet derives with published vectors and fixed values, then
 * probe its limits and refusals. A mnemonic becomes a seed, the seed a wallet, and a path within
 * the wallet a private key, which Derive renders as hex. KeyOf takes the expected hex out of the
 * extended key text in the vectors.
 */
#include "accounts/hd_wallet.h"

#include "accounts/mnemonic.h"
#include "base/text.h"
#include "support/matchers.h"
#include "support/vectors.h"

namespace cv::accounts {
namespace {

constexpr std::string_view kMnemonic =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

// Answers for one variable name and reports any other as unset, so a test controls the switch
// without touching the process environment.
Environment WithSwitch(const std::optional<std::string>& value) {
  return [value](const std::string& name) {
    return name == "EXEN_CORE_HDWALLET_FIX_ISSUE_179" ? value : std::nullopt;
  };
}

/// The key in the Base58Check text of an extended key: the 32 bytes before the checksum.
std::string KeyOf(const json::Value& extended) {
  constexpr std::string_view kDigits = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  BigInt number;
  for (const char digit : extended.Text()) {
    number = number * 58 + kDigits.find(digit);
  }
  // Shifting right by 32 bits drops the 4 checksum bytes, and wrapping to 256 bits cuts off all
  // that stands before the key.
  return Bytes2Hex((number >> 32).WrapToU256().Bytes32());
}

std::string Derive(const HDWallet& wallet, std::string_view path) {
  // The root is asked for with an empty DerivationPath, while other paths go in as text.
  return Bytes2Hex(
      FromECDSA(Must(path == "m" ? wallet.PrivateKey(DerivationPath()) : wallet.PrivateKey(path))));
}

TEST(HDWallet, PublishedMnemonics) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("hd/bip39_english.json");
  ASSERT_EQ(vectors.Size(), 24);

  for (const json::Value& vector : vectors.Elements()) {
    const Bytes passphrase = FromHex(vector["passphraseHex"].Text());
    const Seed seed = Must(NewSeedFromMnemonic(vector["mnemonic"].Text(), AsText(passphrase)));
    EXPECT_EQ(Bytes2Hex(seed.View()), vector["seed"].Text());
    EXPECT_EQ(Derive(Must(HDWallet::NewFromSeed(seed.View())), "m"), KeyOf(vector["xprv"]));
  }
}

TEST(HDWallet, PublishedChainsDifferByDefaultOnlyBelowAShortKey) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("hd/bip32.json")["valid"];
  ASSERT_EQ(vectors.Size(), 4);

  for (const std::optional<std::string>& value : {std::optional<std::string>(), {""}, {"0"}}) {
    for (const json::Value& vector : vectors.Elements()) {
      const Bytes seed = FromHex(vector["seed"].Text());
      const HDWallet wallet = Must(HDWallet::NewFromSeed(seed, WithSwitch(value)));
      for (const json::Value& chain : vector["chains"].Elements()) {
        const std::string_view path = chain["path"].Text();
        // Only the value "0" brings every chain in line with the published keys. Otherwise this
        // one path of the fourth vector gives the key written out below.
        const bool differs = value != "0" && vector == vectors.At(3) && path == "m/0'/1'";
        EXPECT_EQ(Derive(wallet, path),
                  differs ? "bf33f8c13baf010213cd34f488297f7729d560871286b2e360b25bc9fecc96f4"
                          : KeyOf(chain["xprv"]))
            << path;
      }
    }
  }
}

TEST(HDWallet, DerivesTheKeyThatCastDoes) {
  const HDWallet wallet = Must(HDWallet::NewFromMnemonic(kMnemonic));
  // The path is a bare index without the leading m that the published chains have.
  EXPECT_THAT(wallet.PrivateKey(Account{.URL = {.Path = "7"}}),
              Gives(Must(crypto::HexToECDSA(
                  "d2c6137cc14729bfc8d9fd3b1233dccfaccdd6d7fb7231745db86e838ccffe36"))));
}

TEST(HDWallet, RefusesBadMnemonicsWithoutEchoingThem) {
  EXPECT_THAT(HDWallet::NewFromMnemonic(""), FailsWith("mnemonic is required"));
  // In turn: a blank text, eleven words, a listed last word that breaks the checksum, a word
  // outside the list, and 36 words. The message is the same fixed text for each of them.
  for (const std::string& mnemonic :
       {std::string(" "), ReplaceAll(kMnemonic, " yellow", ""),
        ReplaceAll(kMnemonic, "yellow", "year"), ReplaceAll(kMnemonic, "wave", "wavy"),
        fmt::format("{0} {0} {0}", kMnemonic)}) {
    EXPECT_THAT(HDWallet::NewFromMnemonic(mnemonic), FailsWith("mnemonic is invalid")) << mnemonic;
  }
}

TEST(HDWallet, OtherWhiteSpaceGivesAnotherSeed) {
  // Both texts are accepted, but white space is not normalised before the seed is made, so the
  // same words give two different wallets.
  EXPECT_NE(Must(NewSeedFromMnemonic(ReplaceAll(kMnemonic, " ", " \t") + "\n")),
            Must(NewSeedFromMnemonic(kMnemonic)));
}

TEST(HDWallet, Limits) {
  // Seeds of 15 and 65 bytes lie outside the accepted range, while 16 bytes are enough.
  EXPECT_THAT(HDWallet::NewFromSeed(Bytes(15)), Fails());
  EXPECT_THAT(HDWallet::NewFromSeed(Bytes(65)), Fails());

  const HDWallet wallet = Must(HDWallet::NewFromSeed(Bytes(16)));
  // The parentheses matter: they make a vector of 255 equal indices, where braces would make one
  // of two elements.
  EXPECT_OK(wallet.PrivateKey(DerivationPath{std::vector(255, kHardened)}));
  EXPECT_THAT(wallet.PrivateKey(DerivationPath{std::vector(256, kHardened)}),
              FailsWith("cannot derive a key with more than 255 indices in its path"));
}

}  // namespace
}  // namespace cv::accounts
