/*
 * Turns bytes, hex text or random draws into key pairs, and public keys into encodings and
 * addresses. Each route to a new private key ends in `ToECDSA`, the one caller of the constructor,
 * so the range check and the derivation of the public point cannot be skipped.
 */
#include "crypto/keys.h"

#include "base/defer.h"
#include "base/keccak.h"
#include "base/text.h"
#include "crypto/secp256k1/ecdsa.h"

namespace cv::crypto {
namespace {

constexpr FixedError ErrInvalidPubkey{"invalid public key"};

/// A byte as a character literal; those beyond ASCII count as Latin-1.
std::string QuoteByte(uint8_t byte) {
  // The swap of delimiters below would turn a quoted `"` into `'`, so both quote characters are
  // spelled out.
  if (byte == '\'' || byte == '"') {
    return byte == '"' ? R"('"')" : R"('\'')";
  }
  std::string character;
  AppendRune(character, byte);
  return ReplaceAll(Quote(character), "\"", "'");
}

}  // namespace

Result<PrivateKey> ToECDSA(ByteView scalar) {
  if (scalar.size() != kPrivateKeySize) {
    return Errorf("invalid length, need {} bits", 8 * kPrivateKeySize);
  }
  if (const std::optional<PublicKey> point = secp256k1::BitCurve::ScalarBaseMult(scalar)) {
    return PrivateKey(scalar, *point);
  }
  // The length is right by now, so the scalar was either zero, which trims to nothing, or not
  // below N.
  return Errorf("{}, {}", secp256k1::ErrInvalidKey,
                TrimLeftZeroes(scalar).empty() ? "zero or negative" : ">=N");
}

std::optional<PrivateKey> ToECDSAUnsafe(ByteView scalar) {
  const ByteView digits = TrimLeftZeroes(scalar);
  if (digits.size() > kPrivateKeySize) {
    return std::nullopt;
  }
  // Short input is widened to the 32 bytes that `ToECDSA` demands, so 0x05 and 0x0005 give the
  // same key.
  const Result<PrivateKey> key = ToECDSA(Secret<kPrivateKeySize>(digits).View());
  return key ? std::optional(*key) : std::nullopt;
}

Result<PrivateKey> HexToECDSA(std::string_view digits) {
  // A bad character is reported ahead of an odd length: `abx` fails on the x.
  const auto invalid = std::ranges::find(digits, -1, HexDigit);
  if (invalid != digits.end()) {
    return Errorf("invalid hex character {} in private key", QuoteByte(*invalid));
  }
  if (digits.size() % 2 != 0) {
    return Error("invalid hex data for private key");
  }

  // Sized at once, since a growing buffer would leave copies behind.
  Bytes scalar(digits.size() / 2);
  // Set up before decoding, so that the error return of the next line wipes the buffer too.
  const Defer wipe([&] { ZeroBytes(scalar); });
  CV_TRY(hex::UnmarshalFixedUnprefixedText("private key", digits, scalar));
  return ToECDSA(scalar);
}

Result<PrivateKey> GenerateKey(const RandomSource& random) {
  // A sound source needs a second draw once in 2^128 times; a broken one must not hang us.
  constexpr int kMaxDraws = 16;

  Secret<kPrivateKeySize> scalar;
  for (int draw = 1;; ++draw) {
    CV_TRY(random(scalar.Span()));
    // After the 16th refused draw the caller gets the error of `ToECDSA`.
    if (Result<PrivateKey> key = ToECDSA(scalar.View()); key || draw == kMaxDraws) {
      return key;
    }
  }
}

ByteView FromECDSA(const PrivateKey& key) { return key.scalar_.View(); }

secp256k1::UncompressedPoint FromECDSAPub(const PublicKey& key) {
  return secp256k1::BitCurve::Marshal(key);
}

Result<secp256k1::CompressedPoint> CompressPubkey(const PublicKey& key) {
  if (const auto compressed = secp256k1::CompressPubkey(key.X, key.Y)) {
    return *compressed;
  }
  return ErrInvalidPubkey;
}

Result<PublicKey> DecompressPubkey(ByteView compressed) {
  if (const auto key = secp256k1::DecompressPubkey(compressed)) {
    return *key;
  }
  return ErrInvalidPubkey;
}

Address PubkeyToAddress(const PublicKey& key) { return PubkeyToAddress(FromECDSAPub(key)); }

Address PubkeyToAddress(const secp256k1::UncompressedPoint& key) {
  // Skips the tag byte, so that only the 64 bytes of the coordinates are hashed.
  return BytesToAddress(Keccak256(ByteView(key).subspan(1)));
}

}  // namespace cv::crypto
