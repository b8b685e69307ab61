/*
 * These tests cover the encrypted key file formats, the plain JSON form of a key, UUID parsing and
 * pre-sale wallets. Files from published vectors, from OpenSSL and from cast are opened here, and
 * cast opens one written here. The refusal tests start from a good file, spoil one spot and look
 * for the matching message.
 */
#include "accounts/keystore/key_file.h"

#include "accounts/keystore/presale.h"
#include "base/json/encode.h"
#include "base/text.h"
#include "fixtures.h"
#include "support/matchers.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/vectors.h"

namespace cv::keystore {
namespace {

// The key of 32 bytes 0x11 in version 1, made with OpenSSL's command line under "secret".
const std::string kV1CipherText =
    "16f0da7882eaa778654cb65deb8f1cbe708c3a7fda8fcb1303a8eefea773a2a8"
    "0b7c3c5ed43e2cd4afec8f38ec6c382a";
// The MAC depends on the ciphertext, so each length needs its own: this one covers all 48 bytes,
// the next only the first 32.
const std::string kV1MAC = "f30749037bffc3b55d250e5f6855ab6feed47bbd67b5b8bd5639ab3ccb60fc7f";

// The same without its block of padding.
const std::string kUnpaddedMAC = "19d4a2dc95fad795a15bbd00f6282f6270cd7a81ef4ad971ac258e02b44b1af0";

// Builds a file that is loose in several ways and must still open: capitals in names, a version
// given as text, an arbitrary cipher name, and cost numbers with fractions. The r of 8.9 is cut to
// a whole number, just as 0.5 becomes 0 and is refused in RefusesMalformedFiles.
std::string V1File(const std::string& ciphertext, const std::string& mac) {
  return R"({"Version":"1","Id":"3198bc9c-6672-5ab3-d995-4942343ae5b6","Crypto":{"cipher":"any",)"
         R"("cipherparams":{"iv":"000102030405060708090a0b0c0d0e0f"},"kdf":"scrypt",)"
         R"("kdfparams":{"dklen":32,"n":4.0,"r":8.9,"p":1,"salt":"abcd"},"ciphertext":")" +
         ciphertext + R"(","mac":")" + mac + R"("}})";
}

TEST(KeyFile, OpensThePublishedFiles) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("keystore/v3.json");
  ASSERT_EQ(vectors.Size(), 5);
  for (const auto& [name, vector] : vectors.Members()) {
    const Result<Key> key = DecryptKey(vector["json"].String(), vector["password"].Text());
    ASSERT_OK(key) << name;
    EXPECT_EQ(Bytes2Hex(FromECDSA(key->PrivateKey)), vector["priv"].Text()) << name;
  }
}

TEST(KeyFile, IsWrittenInItsFixedFormAndReadBack) {
  const Key key = Must(NewKey());
  // N and P differ from each other and from r, so a mix-up of the fields would show in the pattern
  // below.
  const std::string file = Must(EncryptKey(key, "", {.N = 4, .P = 2}));
  // The id pattern asks for a random UUID: 14 characters up to the third group, which starts with
  // the version digit 4, then a fourth group starting with 8, 9, a or b.
  EXPECT_THAT(file, testing::MatchesRegex(
                        R"(\{"address":")" + Bytes2Hex(key.Address) +
                        R"(","crypto":\{"cipher":"aes-128-ctr","ciphertext":"[0-9a-f]{64}",)"
                        R"("cipherparams":\{"iv":"[0-9a-f]{32}"\},"kdf":"scrypt","kdfparams":)"
                        R"(\{"dklen":32,"n":4,"p":2,"r":8,"salt":"[0-9a-f]{64}"\},)"
                        R"("mac":"[0-9a-f]{64}"\},"id":"[0-9a-f-]{14}4...-[89ab][0-9a-f-]{16}",)"
                        R"("version":3\})"));
  EXPECT_THAT(DecryptKey(file, ""), Gives(key));
  EXPECT_THAT(DecryptKey(file, "other"), FailsWith(ErrDecrypt));
  // Data of no bytes at all must survive the round trip as well.
  EXPECT_THAT(DecryptDataV3(Must(EncryptDataV3({}, "a", kCheap)), "a"), Gives(Bytes()));
}

TEST(KeyFile, GoesToCastAndBack) {
  const test::TempDir folder;
  const auto cast = [](std::vector<std::string> args) {
    // A failed run shows what the program wrote to its error output, while callers get only the
    // standard output.
    const test::Outcome outcome = test::RunProgram({test::FoundryProgram("cast"), std::move(args)});
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Err;
    return outcome.Out;
  };
  const Key key = Must(NewKey());
  const std::string secret = Bytes2Hex(FromECDSA(key.PrivateKey));

  // The password has a letter outside ASCII, so both programs must turn it into the same bytes to
  // open each other's files.
  ASSERT_OK(WriteFile(folder / "ours", Must(EncryptKey(key, "pässword", LightScrypt))));
  EXPECT_THAT(cast({"wallet", "decrypt-keystore", "ours", "--keystore-dir", folder.Name(),
                    "--unsafe-password", "pässword"}),
              HasSubstr(secret));

  cast({"wallet", "import", "theirs", "--keystore-dir", folder.Name(), "--private-key", secret,
        "--unsafe-password", "pässword"});
  EXPECT_EQ(Must(DecryptKey(Must(ReadFile(folder / "theirs")), "pässword")).Address, key.Address);
}

TEST(KeyFile, ReadsVersionOne) {
  EXPECT_EQ(Must(DecryptKey(V1File(kV1CipherText, kV1MAC), "secret")).Address, KeyOf(0x11).Address);
  EXPECT_THAT(DecryptKey(V1File(kV1CipherText, kV1MAC), "other"), FailsWith(ErrDecrypt));
  // The MAC fits the shortened ciphertext, so the check passes and the failure comes from the
  // missing padding. It is reported just like a wrong password.
  EXPECT_THAT(DecryptKey(V1File(kV1CipherText.substr(0, 64), kUnpaddedMAC), "secret"),
              FailsWith(ErrDecrypt));
}

TEST(KeyFile, RefusesMalformedFiles) {
  // The cases below rely on the text of this file, such as "n":2, "p":1 and "r":8, which follow
  // from kCheap.
  const std::string file = Must(EncryptKey(KeyOf(1), "", kCheap));
  // Only the start of the parameters is replaced, so the salt and dklen that follow in the file
  // still serve the new KDF.
  const auto pbkdf2 = [](const std::string& params) {
    return R"("pbkdf2","kdfparams":{)" + params;
  };
  const std::string scrypt = R"("scrypt","kdfparams":{)";

  // Each row holds the text to find, its replacement and a part of the expected message. Renaming
  // a field to "other" makes it missing while the JSON stays valid. Lengths are counted after the
  // change: a digit before the id gives 37 characters instead of 36, and two hex digits before the
  // IV give 17 bytes instead of 16.
  const std::array<std::string, 3> cases[] = {
      {R"("version":3})", R"("version":3}{})", "trailing data"},
      {R"("version":3)", R"("other":3)", "version not supported: 0"},
      {R"("version":3)", R"("version":1)", "version not supported: 1"},
      {R"("version":3)", R"("version":"3")", "version: "},
      {R"("id":")", R"("id":"0)", "invalid UUID length: 37"},
      {"aes-128-ctr", "aes-128-cbc", "cipher not supported: aes-128-cbc"},
      {R"("mac":")", R"("mac":"0x)", "invalid hex string"},
      {R"("mac":)", R"("other":)", "could not decrypt key with given password"},
      {R"("iv":")", R"("iv":"00)", "invalid IV length 17"},
      {R"("iv":)", R"("other":)", "invalid IV length 0"},
      {R"("scrypt")", R"("argon2")", "unsupported KDF: argon2"},
      {R"("kdfparams")", R"("other")", "salt"},
      {R"("salt":)", R"("salt":1,"other":)", "salt"},
      {R"("dklen":32)", R"("dklen":31)", "invalid derived key length 31"},
      {R"("n":2)", R"("n":"2")", "cannot unmarshal string"},
      {R"("n":2,)", "", "missing required field 'n'"},
      {R"("n":2)", R"("n":1)", "scrypt: N must be > 1 and a power of 2"},
      {R"("n":2)", R"("n":6)", "scrypt: N must be > 1 and a power of 2"},
      {R"("n":2)", R"("n":2097152)", "scrypt: parameters are too large"},
      {R"("p":1)", R"("p":2097152)", "scrypt: parameters are too large"},
      {R"("n":2,"p":1)", R"("n":262144,"p":1000)", "scrypt: parameters are too large"},
      {R"("r":8)", R"("r":1e300)", "scrypt: parameters are too large"},
      {R"("r":8)", R"("r":0.5)", "scrypt: r and p must be > 0"},
      {scrypt, pbkdf2(R"("c":1,"prf":"hmac-md5",)"), "unsupported PBKDF2 PRF: hmac-md5"},
      {scrypt, pbkdf2(R"("c":0,"prf":"hmac-sha256",)"), "iteration count"},
      {scrypt, pbkdf2(R"("c":1e18,"prf":"hmac-sha256",)"), "iteration count"},
  };
  for (const auto& [from, to, message] : cases) {
    // If a text were not found, the file would stay intact and open, so a stale row fails instead
    // of passing unnoticed.
    EXPECT_THAT(DecryptKey(ReplaceAll(file, from, to), ""), FailsWith(HasSubstr(message))) << to;
  }

  // The encryption layer takes data of any length, so a well-formed file can hold 31 bytes. The
  // length is checked only when the data is made into a key.
  const std::string short_key = Must(json::Marshal(Must(EncryptDataV3(Bytes(31, 1), "", kCheap))));
  EXPECT_THAT(
      DecryptKey(R"({"version":3,"id":")" + UUID().String() + R"(","crypto":)" + short_key + "}",
                 ""),
      FailsWith("invalid key: invalid length, need 256 bits"));
}

TEST(UUID, IsReadInFourForms) {
  const std::string id = "3198bc9c-6672-5ab3-d995-4942343ae5b6";
  for (const std::string& text :
       {ToUpper(id), "{" + id + "}", "URN:uuid:" + id, ReplaceAll(id, "-", "")}) {
    EXPECT_EQ(Must(UUID::Parse(text)).String(), id) << text;
  }
  // With zeros for hyphens the text keeps its 36 characters, so the length is right and only the
  // missing hyphens give it away.
  EXPECT_THAT(UUID::Parse(ReplaceAll(id, "-", "0")), FailsWith("invalid UUID format"));
  // This prefix is as long as "urn:uuid:", so the length alone cannot rule it out. The prefix is
  // matched without regard to case, as the accepted "URN:" shows.
  EXPECT_THAT(UUID::Parse("urn:guid:" + id), FailsWith(R"(invalid urn prefix: "urn:guid:")"));
}

TEST(Key, HasAPlainDocumentWhoseAddressIsTakenAsItStands) {
  const std::string rest =
      R"(","privatekey":")" + std::string(64, '1') + R"(","id":")" + UUID().String() + '"';
  // The short address is padded on the left to 20 bytes and is not compared with the one that
  // follows from the private key.
  const Key key = Must(KeyFromPlainJSON(R"({"address":"07)" + rest + "}"));
  EXPECT_EQ(KeyToPlainJSON(key),
            R"({"address":")" + std::string(39, '0') + "7" + rest + R"(,"version":3})");
  EXPECT_THAT(KeyFromPlainJSON(R"({"address":"0x07)" + rest + "}"), FailsWith(hex::ErrSyntax));
  // The version is written but not looked at when reading, so a value of the wrong type does no
  // harm.
  EXPECT_THAT(KeyFromPlainJSON(R"({"address":"07)" + rest + R"(,"version":"three"})"), Gives(key));
}

TEST(PreSale, DecryptsTheSeedAndChecksTheAddress) {
  const Key key = Must(DecryptPreSaleKey(PreSaleWallet(), "secret"));
  EXPECT_EQ(Bytes2Hex(key.Address), kPreSaleAddress);
  // The wallet format brings no id, so the key keeps the zero UUID.
  EXPECT_EQ(key.Id, UUID());
  EXPECT_THAT(DecryptPreSaleKey(PreSaleWallet(), "other"), FailsWith(ErrDecrypt));

  // The seed is 32 bytes, 16 of IV and 16 of ciphertext. So 30 hex digits fall short of the IV, 32
  // leave no ciphertext, and an added byte leaves 17, which is not a whole number of blocks. The
  // address is compared as text, so a "0x" in front makes it differ.
  const std::pair<std::string, std::string> cases[] = {
      {PreSaleWallet("xy"), "invalid hex in encSeed"},
      {PreSaleWallet(kPreSaleSeed.substr(0, 30)), "invalid encSeed, too short"},
      {PreSaleWallet(kPreSaleSeed.substr(0, 32)), "could not decrypt key with given password"},
      {PreSaleWallet(kPreSaleSeed + "00"), "invalid ciphertext length 17"},
      {PreSaleWallet(kPreSaleSeed, "0x" + kPreSaleAddress),
       fmt::format("decrypted addr '{0}' not equal to expected addr '0x{0}'", kPreSaleAddress)},
  };
  for (const auto& [wallet, message] : cases) {
    EXPECT_THAT(DecryptPreSaleKey(wallet, "secret"), FailsWith(HasSubstr(message)));
  }
}

}  // namespace
}  // namespace cv::keystore
