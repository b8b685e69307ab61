/*
 * Covers secp256k1 keys from text to address, signatures and the integer curve arithmetic beneath
 * them. Keys are parsed, generated, compressed and hashed to addresses; signatures are made,
 * recovered, verified and checked for range. BitCurve is tested against group identities, with an
 * empty Point standing for infinity. Tests that read vector files first require them, while the
 * others build their inputs from the curve parameters.
 */
#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "crypto/signature.h"
#include "support/matchers.h"
#include "support/vectors.h"

namespace cv::crypto {
namespace {

using secp256k1::BitCurve;
using secp256k1::Point;

constexpr secp256k1::CurveParams kCurve = BitCurve::Params();
constexpr Point kGenerator = {kCurve.Gx, kCurve.Gy};
constexpr Point kOffCurve = {kCurve.Gx, kCurve.Gy + 1};

// If this stops compiling, a private key can be printed through fmt or a secret walked byte by
// byte.
static_assert(!fmt::is_formattable<PrivateKey>() && !std::ranges::range<Secret<32>>);

std::string Digits(const U256& value) { return Bytes2Hex(value.Bytes32()); }

TEST(Keys, PublishedAddresses) {
  CV_REQUIRE_VECTORS();
  const json::Value keys = test::LoadVectors("keys/key_address.json");
  const json::Value created = test::LoadVectors("keys/create2_address.json");
  ASSERT_EQ(keys.Size() + created.Size(), 2 + 7);

  for (const json::Value& vector : keys.Elements()) {
    const PrivateKey key = Must(HexToECDSA(vector["key"].Text()));
    EXPECT_EQ(BytesToHash(FromECDSA(key)), Keccak256(AsBytes(vector["seed"].Text())));
    EXPECT_EQ(PubkeyToAddress(key.Public()), HexToAddress(vector["addr"].Text()));
  }
  for (const json::Value& vector : created.Elements()) {
    EXPECT_EQ(
        CreateAddress2(HexToAddress(vector["sender"].Text()), HexToHash(vector["salt"].Text()),
                       Keccak256(FromHex(vector["initCode"].Text()))),
        HexToAddress(vector["address"].Text()));
  }
}

TEST(Keys, CreateAddressHashesSenderAndNonce) {
  const std::string sender(40, 'a');
  // The hashed bytes are the RLP list of sender and nonce. Here d6 announces 22 bytes: 94, the 20
  // address bytes, and 80 for nonce 0. Nonce 256 takes three bytes, 820100, hence d8.
  EXPECT_EQ(CreateAddress(HexToAddress(sender), 0),
            BytesToAddress(Keccak256(FromHex("d694" + sender + "80"))));
  EXPECT_EQ(CreateAddress(HexToAddress(sender), 256),
            BytesToAddress(Keccak256(FromHex("d894" + sender + "820100"))));
}

TEST(Keys, RefusesMalformedText) {
  // A bad character is reported ahead of a wrong length, as "0x" plus 64 digits shows. 63 digits
  // fail as hex, while 62 decode to 31 bytes and fail on length.
  const std::pair<std::string, std::string_view> cases[] = {
      {"0x" + Digits(1), "invalid hex character 'x' in private key"},
      {Digits(1) + "\n", R"(invalid hex character '\n' in private key)"},
      {"0'", R"(invalid hex character '\'' in private key)"},
      {Digits(1).substr(1), "invalid hex data for private key"},
      {Digits(1).substr(2), "invalid length, need 256 bits"},
      {"", "invalid length, need 256 bits"},
      {Digits(0), "invalid private key, zero or negative"},
      {Digits(kCurve.N), "invalid private key, >=N"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(HexToECDSA(text), FailsWith(message)) << text;
  }
}

TEST(Keys, UnsafeFormTakesAnyLength) {
  const PrivateKey one = Must(HexToECDSA(Digits(1)));
  EXPECT_EQ(Bytes2Hex(FromECDSA(one)), Digits(1));
  EXPECT_EQ(ToECDSAUnsafe(Bytes{1}), one);
  EXPECT_EQ(ToECDSAUnsafe(LeftPadBytes(Bytes{1}, 40)), one);
  // Length is not the reason for refusal, since 40 bytes passed above: this value exceeds 256
  // bits, and the empty input below is zero.
  EXPECT_FALSE(ToECDSAUnsafe(Bytes(33, 1)));
  EXPECT_FALSE(ToECDSAUnsafe({}));
}

TEST(Keys, GenerationSkipsUnusableDraws) {
  const auto counting_by = [](uint8_t step) {
    // Fills each draw with one repeated byte, starting at FF and wrapping. With step 1 the draws
    // are FF (not below N), 00 (zero) and 01, the first usable key. With step 0 each draw is FF,
    // so GenerateKey must give up at some point.
    return [step, next = uint8_t{0xFF}](ByteSpan out) mutable {
      std::ranges::fill(out, std::exchange(next, next + step));
      return Status();
    };
  };
  EXPECT_THAT(GenerateKey(counting_by(1)), Gives(Must(ToECDSA(Bytes(32, 1)))));
  EXPECT_THAT(GenerateKey(counting_by(0)), Fails());
}

TEST(Keys, Compression) {
  // P is odd, so Gy and P - Gy differ in parity and both compressed prefixes are exercised.
  for (const Point& point : {kGenerator, Point{kCurve.Gx, kCurve.P - kCurve.Gy}}) {
    EXPECT_THAT(crypto::DecompressPubkey(Must(CompressPubkey(point))), Gives(point));
    EXPECT_THAT(crypto::DecompressPubkey(FromECDSAPub(point)), FailsWith("invalid public key"));
  }
  EXPECT_THAT(CompressPubkey(kOffCurve), Fails());
}

TEST(Signature, MatchesThePublishedTransaction) {
  CV_REQUIRE_VECTORS();
  const json::Value file = test::LoadVectors("transactions/signing_eip155.json");
  const json::Value vector = file.IsArray() ? file.At(0) : file;
  const PrivateKey key = Must(ToECDSA(FromHex(vector["key"].Text())));

  const Signature signature = Must(Sign(FromHex(vector["signingHash"].Text()), key));
  const ByteView bytes = signature;
  // A signed legacy transaction ends with r and s in RLP, and a0 is the header of the 32-byte s.
  // The match relies on Sign being deterministic.
  EXPECT_THAT(
      std::string(vector["signed"].Text()),
      testing::EndsWith(Bytes2Hex(bytes.first(32)) + "a0" + Bytes2Hex(bytes.subspan(32, 32))));
}

TEST(Signature, RecoversAndVerifies) {
  const PrivateKey key = Must(ToECDSA(Bytes(32, 7)));
  const auto pubkey = FromECDSAPub(key.Public());
  const Hash digest = Keccak256(AsBytes("message"));
  Signature signature = Must(Sign(digest, key));
  // A view into signature, not a copy, so the change to s further down shows through it in the
  // last check.
  const ByteView plain = ByteView(signature).first(64);

  EXPECT_THAT(Ecrecover(digest, signature), Gives(pubkey));
  EXPECT_TRUE(VerifySignature(pubkey, digest, plain));
  EXPECT_TRUE(VerifySignature(Must(CompressPubkey(key.Public())), digest, plain));
  EXPECT_FALSE(VerifySignature(pubkey, Hash(), plain));
  // Verification takes the 64 bytes of r and s; with the recovery id appended it must fail.
  EXPECT_FALSE(VerifySignature(pubkey, digest, signature));
  EXPECT_FALSE(VerifySignature({}, digest, plain));

  // The mirrored signature still recovers, but no longer verifies.
  (kCurve.N - U256::Load(&signature[32])).Store(&signature[32]);
  // Negating s mirrors the curve point behind r, so the parity bit has to flip for the same key to
  // be recovered.
  signature[RecoveryIDOffset] ^= 1;
  EXPECT_THAT(Ecrecover(digest, signature), Gives(pubkey));
  EXPECT_FALSE(VerifySignature(pubkey, digest, plain));
}

TEST(Signature, RefusesMalformedInput) {
  EXPECT_THAT(Sign(Bytes(31), Must(GenerateKey())),
              FailsWith("hash is required to be exactly 32 bytes (31)"));
  EXPECT_THAT(secp256k1::Sign(Hash(), kCurve.N.Bytes32()), FailsWith(secp256k1::ErrInvalidKey));
  EXPECT_THAT(Ecrecover(Bytes(31), {}), FailsWith(secp256k1::ErrInvalidMsgLen));
  EXPECT_THAT(Ecrecover(Hash(), Bytes(64)), FailsWith(secp256k1::ErrInvalidSignatureLen));
  EXPECT_THAT(Ecrecover(Hash(), Bytes(65, 4)), FailsWith(secp256k1::ErrInvalidRecoveryID));
  // Recovery id 3 is within range, so this input passes the check that stops 4 and fails in the
  // recovery itself.
  EXPECT_THAT(Ecrecover(Hash(), Bytes(65, 3)), FailsWith(secp256k1::ErrRecoverFailed));
}

TEST(Signature, ValueRanges) {
  const BigInt n(kCurve.N);
  // The two verdicts part at n / 2: since Homestead s may not exceed it, before that it may go up
  // to n - 1. The last case would pass as r = 1 if it were cut to 256 bits before the check.
  const std::tuple<uint8_t, BigInt, BigInt, bool, bool> cases[] = {
      // v, r, s, valid before Homestead, valid since
      {1, n - 1, n / 2, true, true},
      {0, 1, n / 2 + 1, true, false},
      {0, 1, n - 1, true, false},
      {27, 1, 1, false, false},
      {0, 0, 1, false, false},
      {0, 1, -1, false, false},
      {0, n, 1, false, false},
      {0, 1, n, false, false},
      {0, (BigInt(1) << 256) + 1, 1, false, false},
  };
  for (const auto& [v, r, s, before, since] : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", v, r, s));
    EXPECT_EQ(ValidateSignatureValues(v, r, s, false), before);
    EXPECT_EQ(ValidateSignatureValues(v, r, s, true), since);
  }
}

TEST(Curve, IntegerArithmeticAgreesWithTheLibrary) {
  const Point twice = BitCurve::Double(kGenerator);
  const Point opposite = {kCurve.Gx, kCurve.P - kCurve.Gy};
  EXPECT_EQ(BitCurve::ScalarBaseMult(Bytes{2}), twice);
  EXPECT_EQ(BitCurve::ScalarBaseMult((kCurve.N - 1).Bytes32()), opposite);
  EXPECT_EQ(BitCurve::ScalarMult(twice, Bytes{3}), BitCurve::Add(twice, BitCurve::Double(twice)));
  // Equal points have no chord between them, so Add must treat them as a doubling; opposite points
  // must give infinity.
  EXPECT_EQ(BitCurve::Add(kGenerator, kGenerator), twice);
  EXPECT_EQ(BitCurve::Add(kGenerator, opposite), Point());
  EXPECT_EQ(BitCurve::Add({}, twice), twice);
  EXPECT_EQ(BitCurve::Add(twice, {}), twice);
  EXPECT_TRUE(BitCurve::IsOnCurve(twice));
  EXPECT_FALSE(BitCurve::IsOnCurve(kOffCurve));
}

TEST(Curve, BadOperandsGiveNoResult) {
  for (const Bytes& scalar : {Bytes(), Bytes(33, 1), CopyBytes(kCurve.N.Bytes32())}) {
    EXPECT_FALSE(BitCurve::ScalarBaseMult(scalar));
    EXPECT_FALSE(BitCurve::ScalarMult(kGenerator, scalar));
  }
  EXPECT_FALSE(BitCurve::ScalarMult(kOffCurve, Bytes{2}));
  // The first has the right length but prefix 02 in place of 04; the second has the prefix but is
  // one byte short.
  EXPECT_FALSE(BitCurve::Unmarshal(Bytes(65, 2)));
  EXPECT_FALSE(BitCurve::Unmarshal(Bytes(64, 4)));
}

}  // namespace
}  // namespace cv::crypto
