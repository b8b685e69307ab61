#include "accounts/keystore/kdf.h"

#include <cmath>

#include <openssl/evp.h>
#include <sodium.h>

#include "base/bare_hex.h"
#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::keystore {
namespace {

constexpr int64_t kScryptR = 8;

/// A table of 1 GiB, and a little for the working blocks beside it.
constexpr double kMaxScryptMemory = (1 << 30) + (1 << 20);

/// Bounds scrypt's N * r * p and PBKDF2's iterations, at 128 times the standard cost.
constexpr int64_t kMaxWork = 1 << 28;

/// A parameter may be any JSON number, and is truncated. A double holds every value that passes
/// the limits exactly, and products of the others cannot wrap round.
using Number = double;

struct CommonParams {
  std::string Salt;
  Number DKLen = 0;
};
CV_RECORD(CommonParams, CV_CAMEL_FIELD(Salt).Required(), CV_FIELD(DKLen, "dklen").Required());

struct ScryptSizes {
  Number N = 0;
  Number R = 0;
  Number P = 0;
};
CV_RECORD(ScryptSizes, CV_CAMEL_FIELD(N).Required(), CV_CAMEL_FIELD(R).Required(),
          CV_CAMEL_FIELD(P).Required());

struct PBKDF2Params {
  Number C = 0;
  std::string PRF;
};
CV_RECORD(PBKDF2Params, CV_CAMEL_FIELD(C).Required(), CV_FIELD(PRF, "prf").Required());

Status CheckScryptSizes(Number n, Number r, Number p) {
  if (n < 2 || n != std::exp2(std::ilogb(n))) {
    return Error("scrypt: N must be > 1 and a power of 2");
  }
  if (r < 1 || p < 1) {
    return Error("scrypt: r and p must be > 0");
  }
  if (128 * r * (n + p + 2) > kMaxScryptMemory || n * r * p > kMaxWork) {
    return Error("scrypt: parameters are too large");
  }
  return {};
}

Result<DerivedKey> Scrypt(std::string_view passphrase, ByteView salt, const ScryptSizes& sizes) {
  const Number n = std::trunc(sizes.N);
  const Number r = std::trunc(sizes.R);
  const Number p = std::trunc(sizes.P);
  CV_TRY(CheckScryptSizes(n, r, p));

  // libsodium wants no null pointers, not even for empty input.
  const auto data = [](ByteView bytes) { return (bytes.empty() ? AsBytes("") : bytes).data(); };
  DerivedKey key;
  if (sodium_init() < 0 || crypto_pwhash_scryptsalsa208sha256_ll(
                               data(AsBytes(passphrase)), passphrase.size(), data(salt),
                               salt.size(), static_cast<uint64_t>(n), static_cast<uint32_t>(r),
                               static_cast<uint32_t>(p), key.Span().data(), kDerivedKeySize) != 0) {
    return SystemError("scrypt", errno);
  }
  return key;
}

}  // namespace

json::Value ScryptParams(ScryptCost cost, ByteView salt) {
  json::Writer writer;
  writer.BeginObject();
  json::Encode(writer.Key("dklen"), kDerivedKeySize);
  json::Encode(writer.Key("n"), cost.N);
  json::Encode(writer.Key("p"), cost.P);
  json::Encode(writer.Key("r"), kScryptR);
  json::Encode(writer.Key("salt"), Bytes2Hex(salt));
  writer.EndObject();
  return Must(json::Parse(Must(writer.Finish())));
}

Result<DerivedKey> DeriveKey(std::string_view kdf, const json::Value& params,
                             std::string_view passphrase) {
  const auto common = CV_TRY(json::Decode<CommonParams>(params));
  const Bytes salt = CV_TRY(DecodeBareHex(common.Salt));

  // With both functions a longer key begins with the shorter one, so the rest is never computed.
  if (common.DKLen < kDerivedKeySize) {
    return Errorf("invalid derived key length {}, need {} bytes", common.DKLen, kDerivedKeySize);
  }

  if (kdf == "scrypt") {
    return Scrypt(passphrase, salt, CV_TRY(json::Decode<ScryptSizes>(params)));
  }
  if (kdf == "pbkdf2") {
    const auto [iterations, prf] = CV_TRY(json::Decode<PBKDF2Params>(params));
    if (prf != "hmac-sha256") {
      return Errorf("unsupported PBKDF2 PRF: {}", prf);
    }
    if (iterations < 1 || iterations > kMaxWork) {
      return Errorf("pbkdf2: iteration count must be from 1 to {}", kMaxWork);
    }
    return PBKDF2(passphrase, salt, static_cast<int64_t>(iterations));
  }
  return Errorf("unsupported KDF: {}", kdf);
}

Result<DerivedKey> PBKDF2(std::string_view passphrase, ByteView salt, int64_t iterations) {
  DerivedKey key;
  if (!PKCS5_PBKDF2_HMAC(passphrase.data(), passphrase.size(), salt.data(), salt.size(), iterations,
                         EVP_sha256(), kDerivedKeySize, key.Span().data())) {
    return Error("failed to run PBKDF2");
  }
  return key;
}

}  // namespace cv::keystore
