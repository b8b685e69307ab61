/*
 * Builds account keys, names their files and converts them to and from the unencrypted document.
 * NewKey generates a secret and hands it to NewKeyFromECDSA, which adds a random identifier and
 * leaves the address to MakeKey. KeyFromPlainJSON goes around that chain and fills a Key from the
 * document's own fields.
 */
#include "accounts/keystore/key.h"

#include <fmt/chrono.h>

#include "base/bare_hex.h"
#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::keystore {
namespace {

struct PlainKeyJSON {
  std::string Address;
  std::string PrivateKey;
  std::string Id;
  json::Value Version;  ///< Written, and never examined when read.
};
// The document spells "privatekey" without a capital, so this name is given in full.
CV_RECORD(PlainKeyJSON, CV_CAMEL_FIELD(Address), CV_FIELD(PrivateKey, "privatekey"),
          CV_CAMEL_FIELD(Id), CV_CAMEL_FIELD(Version));

}  // namespace

Key MakeKey(const UUID& id, const crypto::PrivateKey& private_key) {
  return {id, crypto::PubkeyToAddress(private_key.Public()), private_key};
}

Key NewKeyFromECDSA(const crypto::PrivateKey& private_key) {
  return MakeKey(Must<UUID>(UUID::Random().map_error(Wrap("Could not create random uuid"))),
                 private_key);
}

Result<Key> NewKey(const RandomSource& random) {
  return NewKeyFromECDSA(CV_TRY(crypto::GenerateKey(random)));
}

std::string KeyFileName(const Address& address, WallTime created) {
  // Rounding down keeps the remainder from going negative before 1970: 1.25 s before the epoch
  // becomes second -2 and 0.75 s. The remainder is padded to nine digits, so 5 prints as
  // 000000005.
  const auto second = std::chrono::floor<std::chrono::seconds>(created);
  return fmt::format("UTC--{:%Y-%m-%dT%H-%M-%S}.{:09}Z--{}",
                     fmt::gmtime(second.time_since_epoch().count()), (created - second).count(),
                     Bytes2Hex(address));
}

std::string KeyToPlainJSON(const Key& key) {
  return Must(json::Marshal(PlainKeyJSON{
      .Address = Bytes2Hex(key.Address),
      .PrivateKey = Bytes2Hex(FromECDSA(key.PrivateKey)),
      .Id = key.Id.String(),
      .Version = Must(json::ToValue(kVersion)),
  }));
}

Result<Key> KeyFromPlainJSON(std::string document) {
  const auto plain = CV_TRY(json::Unmarshal<PlainKeyJSON>(std::move(document)));
  const UUID id = CV_TRY(UUID::Parse(plain.Id));
  const Address address = BytesToAddress(CV_TRY(DecodeBareHex(plain.Address)));
  return Key{id, address, CV_TRY(crypto::HexToECDSA(plain.PrivateKey))};
}

}  // namespace cv::keystore
