/*
 * Reads and writes accounts and their storage as JSON. `GenesisAlloc` decodes each member as an
 * `Account`, whose `Storage` has a codec of its own, and the first error ends the whole read. Both
 * maps are written by `EncodeByHexKey`, with `0x` keys in the map's order.
 */
#include "chain/alloc.h"

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace cv::chain {

CV_RECORD(Account, CV_CAMEL_FIELD(Code).OmitEmpty().SkipNull(),
          CV_CAMEL_FIELD(Storage).OmitEmpty().SkipNull(),
          CV_CAMEL_FIELD(Balance).As<HexOrDecimalForm>().Required(),
          CV_CAMEL_FIELD(Nonce).As<HexOrDecimalForm>().OmitEmpty().SkipNull(),
          CV_FIELD(PrivateKey, "secretKey").OmitEmpty().SkipNull());

namespace {

/// A storage key or value, whose leading zero bytes may be left out.
Result<Hash> ParseStorageWord(std::string_view text) {
  const std::string_view digits = text.starts_with("0x") ? text.substr(2) : text;
  // Must come before `last`, which requires a count within the span.
  if (digits.size() > 2 * HashLength) {
    return Errorf("too many hex characters in storage key/value {}", Quote(text));
  }

  Hash word;
  // Two digits a byte, aligned right: `0x1234` fills the last two bytes.
  const ByteSpan tail = ByteSpan(word).last(digits.size() / 2);
  // One `0x` is gone by now, so another, as in `0x0x12`, is an error.
  if (HasHexPrefix(digits) || !hex::UnmarshalFixedUnprefixedText("Hash", digits, tail)) {
    return Errorf("invalid hex storage key/value {}", Quote(text));
  }
  return word;
}

template <class Map>
void EncodeByHexKey(json::Writer& writer, const Map& map) {
  std::string text = "0x";  // Reused, which saves an allocation for each key.
  writer.BeginObject();
  for (const auto& [key, value] : map) {
    text.resize(2);
    AppendHexDigits(text, key);
    json::Encode(writer.Key(text), value);
  }
  writer.EndObject();
}

template <class Map>
Status ExpectObject(const json::Value& value) {
  return value.IsObject() || value.IsNull() ? Status()
                                            : json::internal::Mismatch(value, TypeName<Map>);
}

}  // namespace

void Storage::MarshalJSON(json::Writer& writer) const { EncodeByHexKey(writer, *this); }

Status Storage::UnmarshalJSON(const json::Value& value) {
  CV_TRY(ExpectObject<Storage>(value));

  // Cleared before the words are read, so a failure below leaves just the slots read up to then.
  clear();
  for (const auto& [key, word] : value.Members()) {
    if (!word.IsString() && !word.IsNull()) {
      return json::internal::Mismatch(word, TypeName<Hash>);
    }
    const Hash slot = CV_TRY(ParseStorageWord(key));
    // Short and long spellings of one slot, such as `01` and `0x0001`, meet here, and the later
    // value wins.
    insert_or_assign(end(), slot, CV_TRY(ParseStorageWord(word.Text())));
  }
  return {};
}

void Account::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status Account::UnmarshalJSON(const json::Value& value) {
  CV_TRY(json::DecodeFields(value, *this));
  // `Balance` is a required field, so it holds a value once `DecodeFields` has succeeded.
  if (Balance->Sign() < 0) {
    return Errorf("negative balance {} for Account", *Balance);
  }
  return {};
}

void GenesisAlloc::MarshalJSON(json::Writer& writer) const { EncodeByHexKey(writer, *this); }

Status GenesisAlloc::UnmarshalJSON(const json::Value& value) {
  CV_TRY(ExpectObject<GenesisAlloc>(value));

  GenesisAlloc parsed;
  for (const auto& [key, account] : value.Members()) {
    const Address address = CV_TRY(UnprefixedAddress::UnmarshalText(key)).Value;
    // Documents are mostly sorted, and then the hint saves the search.
    parsed.insert_or_assign(parsed.end(), address, CV_TRY(json::Decode<Account>(account)));
  }
  // Reached only when every account was read. The old ones die with `parsed`, which ends
  // references to them.
  swap(parsed);
  return {};
}

}  // namespace cv::chain
