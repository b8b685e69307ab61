// The input is a key file: encrypted, plain, or of the presale.

#include "accounts/keystore/key_file.h"
#include "accounts/keystore/presale.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/keccak.h"
#include "base/text.h"
#include "fuzz/support/target.h"

namespace cv::fuzz {
namespace {

using namespace keystore;

constexpr std::string_view kPassphrase = "open";
constexpr ScryptCost kCheapest = {.N = 2, .P = 1};

/// Keys match without regard to case, so every number in the document counts.
double ProductOfNumbers(const json::Value& value) {
  double product = std::max(1.0, json::Decode<double>(value).value_or(1));
  for (const json::Member& member : value.Members()) {
    product *= ProductOfNumbers(member.Value);
  }
  return product;
}

/// A key file may rightly take minutes to open. One that asks for far more is refused at once.
bool MayBeSlow(const json::Value& document) {
  constexpr double kCheap = 1e5;
  constexpr double kAbsurd = 1e18;
  const double cost = ProductOfNumbers(document);
  return cost > kCheap && cost < kAbsurd;
}

/// The file with the MAC of its ciphertext, so that a mutation gets as far as the cipher.
Result<std::string> WithRightMAC(const json::Value& document) {
  const auto encrypted = CV_TRY(json::Decode<CryptoJSON>(document["crypto"]));
  const DerivedKey key = CV_TRY(DeriveKey(encrypted.KDF, encrypted.KDFParams, kPassphrase));
  const Hash mac = Keccak256(key.View().last(kDerivedKeySize / 2), FromHex(encrypted.CipherText));
  return ReplaceAll(document.String(), Quote(encrypted.MAC), Quote(Bytes2Hex(mac)));
}

void ExpectRoundTrips(const Result<Key>& key) {
  if (key) {
    Expect(Must(KeyFromPlainJSON(KeyToPlainJSON(*key))) == *key, "a plain key reads back");
    const std::string file = Must(EncryptKey(*key, kPassphrase, kCheapest));
    Expect(Must(DecryptKey(file, kPassphrase)).PrivateKey == key->PrivateKey, "a key decrypts");
  }
}

}  // namespace

const bool kTakesDocuments = true;

Start MakeStart() {
  const Key key = Must(NewKey());
  const std::string file = Must(EncryptKey(key, kPassphrase, kCheapest));
  return {.Seeds =
              {
                  file,
                  ReplaceAll(file, R"("version":3)", R"("version":"1")"),
                  ReplaceAll(file, R"(scrypt","kdfparams":{)",
                             R"(pbkdf2","kdfparams":{"c":2,"prf":"hmac-sha256",)"),
                  KeyToPlainJSON(key),
                  fmt::format(R"({{"encseed":"{}","ethaddr":""}})", std::string(96, '1')),
              },
          .Words = {"urn:uuid:"}};
}

void Run(std::string_view input) {
  const std::string text(input);
  const json::Value document = json::Parse(text).value_or(json::Value());
  if (MayBeSlow(document)) {
    return;
  }

  ExpectRoundTrips(KeyFromPlainJSON(text));
  ExpectRoundTrips(DecryptPreSaleKey(text, kPassphrase));
  ExpectRoundTrips(DecryptKey(text, kPassphrase));
  ExpectRoundTrips(DecryptKey(WithRightMAC(document).value_or(""), kPassphrase));
}

}  // namespace cv::fuzz
