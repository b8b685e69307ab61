/*
 * Checks node records through their life: pairs and a sequence number are set, a scheme signs
 * them, and the result is encoded, decoded and verified. The signature covers the content, so
 * signing comes after the last change and before encoding. The identity schemes decide which
 * signatures are valid and which node address a record has. The last test covers the text forms of
 * that address.
 */
#include "node/enr/record.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "node/enode/id.h"
#include "node/enode/schemes.h"
#include "support/matchers.h"
#include "support/vectors.h"

namespace cv::enr {
namespace {

using enode::NullID;
using enode::V4ID;
using enode::ValidSchemes;
using enode::ValidSchemesForTesting;

crypto::PrivateKey SomeKey() { return Must(crypto::ToECDSA(Bytes(32, 1))); }

TEST(NodeRecord, ReadsAndRebuildsThePublishedExample) {
  CV_REQUIRE_VECTORS();
  const json::Value example = test::LoadVectors("enr/example.json");
  const Bytes encoded = FromHex(example["rlp"].Text());

  const auto decoded = Must(rlp::DecodeBytes<Record>(encoded));
  EXPECT_OK(decoded.VerifySignature(ValidSchemes()));
  EXPECT_EQ(ValidSchemes().NodeAddr(decoded), FromHex(example["nodeId"].Text()));
  EXPECT_EQ(decoded.Size(), encoded.size());
  EXPECT_THAT(rlp::EncodeToBytes(decoded), Gives(encoded));

  Record built;
  built.SetSeq(1);
  // The keys are set out of order on purpose: the encoding needs them sorted, so Set has to place
  // ip before udp.
  for (const char* key : {"udp", "ip"}) {
    built.Set(Generic<Bytes>{key, FromHex(example["pairs"][key].Text())});
  }
  ASSERT_OK(enode::SignV4(built, Must(crypto::ToECDSA(FromHex(example["privateKey"].Text())))));
  // Equal bytes also show that signing is deterministic, as the signature is part of them.
  EXPECT_THAT(rlp::EncodeToBytes(built), Gives(encoded));
}

TEST(NodeRecord, AChangeDropsTheSignatureAndRaisesTheNumberOnce) {
  Record record;
  // An empty record takes a list header, an empty signature and the number zero, one byte each.
  EXPECT_EQ(record.Size(), 3);
  record.SetSeq(5);
  ASSERT_OK(enode::SignV4(record, SomeKey()));

  // The first change after signing raises 5 to 6 and drops the signature. The second finds none to
  // drop and leaves the number alone.
  record.Set(Generic<uint16_t>{"udp", 1});
  record.Set(Generic<uint16_t>{"udp", 300});
  EXPECT_EQ(record.Seq(), 6);
  EXPECT_THAT(rlp::EncodeToBytes(record), FailsWith(ErrEncodeUnsigned));

  Generic<uint16_t> port = {"udp"};
  // 300 doesn't fit in 8 bits, so loading fails with the decoder's error behind the key's name.
  Generic<uint8_t> narrow = {"udp"};
  Generic<uint16_t> missing = {"tcp"};
  EXPECT_OK(record.Load(port));
  EXPECT_EQ(port.Value, 300);
  EXPECT_THAT(record.Load(narrow), FailsWith(testing::StartsWith(R"(ENR key "udp": rlp: )")));
  EXPECT_THAT(record.Load(missing), FailsWith(R"(missing ENR key "tcp")"));
  EXPECT_THAT(record.Load(missing), FailsWith(ErrNotFound));
}

TEST(NodeRecord, RefusesMalformedEncodingsAndStaysAsItWas) {
  // After the list header come the signature, the number and then pairs. In c3800161 the key has
  // no value; in c6800162016102 the key b stands before a. The last input declares 0x012a = 298
  // bytes of content, which with its 3-byte header makes 301, one over the limit.
  const std::pair<std::string, const FixedError&> cases[] = {
      {"80", rlp::ErrExpectedList},
      {"c0", ErrIncompleteList},
      {"c180", ErrIncompleteList},
      {"c28000", rlp::ErrCanonInt},
      {"c3800161", ErrIncompletePair},
      {"c6800161016102", ErrDuplicateKey},
      {"c6800162016102", ErrNotSorted},
      {"c48001c001", rlp::ErrExpectedString},
      {"f9012a" + std::string(2 * 298, '0'), ErrTooBig},
  };
  for (const auto& [digits, error] : cases) {
    const Bytes input = FromHex(digits);
    rlp::Stream stream(input);
    Record record;
    EXPECT_THAT(record.DecodeRLP(stream), FailsWith(error)) << digits;
    EXPECT_EQ(record.Size(), 3);
    EXPECT_FALSE(record.Signature());
  }
}

TEST(NodeRecord, MayFillItsSizeLimitExactly) {
  Record record;
  // 291 bytes take a 3-byte header, making 294. The key, the number and the empty signature add 3,
  // and the list header 3 more: 300.
  record.Set(Generic<Bytes>{"a", Bytes(291)});
  ASSERT_OK(record.SetSig(NullID(), {}));
  const Bytes encoded = Must(rlp::EncodeToBytes(record));
  EXPECT_EQ(encoded.size(), SizeLimit);
  EXPECT_OK(rlp::DecodeBytes<Record>(encoded));

  // The byte 0x80 encodes as two bytes where the empty signature took one, so the record would
  // grow to 301.
  EXPECT_THAT(record.SetSig(NullID(), Bytes{0x80}), FailsWith(ErrTooBig));
  EXPECT_THAT(enode::SignV4(record, SomeKey()), FailsWith(ErrTooBig));
  // Both failed attempts must leave the earlier signature and content in place.
  EXPECT_THAT(rlp::EncodeToBytes(record), Gives(encoded));
}

TEST(IdentitySchemes, V4NeedsItsKeyAndASignatureOverTheContent) {
  Record record;
  EXPECT_THAT(record.VerifySignature(V4ID()), FailsWith(R"(missing ENR key "secp256k1")"));

  ASSERT_OK(enode::SignV4(record, SomeKey()));
  const Bytes signature = *record.Signature();
  EXPECT_THAT(record.SetSig(V4ID(), RightPadBytes(signature, 65)), FailsWith(ErrInvalidSig));
  record.SetSeq(9);
  // The signature was made over the old number, so it no longer fits.
  EXPECT_THAT(record.SetSig(V4ID(), signature), FailsWith(ErrInvalidSig));

  // The key is the signer's own, but V4 refuses it in the form FromECDSAPub writes, and then
  // derives no address either.
  record.Set(Generic<Bytes>{"secp256k1", CopyBytes(crypto::FromECDSAPub(SomeKey().Public()))});
  EXPECT_THAT(record.SetSig(V4ID(), signature), FailsWith("invalid public key"));
  EXPECT_EQ(V4ID().NodeAddr(record), std::nullopt);
}

TEST(IdentitySchemes, NullIsValidOnlyForTesting) {
  Record record;
  EXPECT_EQ(record.IdentityScheme(), "");
  record.Set(ID("null"));
  EXPECT_THAT(record.VerifySignature(ValidSchemes()), FailsWith(ErrInvalidSig));
  EXPECT_OK(record.VerifySignature(ValidSchemesForTesting()));

  // Without a nulladdr entry the address is all zeros.
  EXPECT_EQ(ValidSchemesForTesting().NodeAddr(record), Bytes(32));
  record.Set(Generic<Bytes>{"nulladdr", Bytes(32, 7)});
  EXPECT_EQ(ValidSchemesForTesting().NodeAddr(record), Bytes(32, 7));
}

TEST(NodeID, HasItsTextForms) {
  const std::string digits = "0123456789abcdef" + std::string(48, 'e');
  const enode::ID id = Must(enode::ParseID("0x" + ToUpper(digits)));
  EXPECT_EQ(id.TerminalString(), "0123456789abcdef");
  EXPECT_THAT(json::Marshal(id), Gives(Quote(digits)));
  EXPECT_THAT(json::Unmarshal<enode::ID>(Quote(digits)), Gives(id));

  EXPECT_THAT(enode::ParseID("0X" + digits), FailsWith(hex::ErrSyntax));
  // 63 digits fail as an odd count before the length is compared; 62 get as far as the length
  // check.
  EXPECT_THAT(enode::ParseID(digits.substr(1)), FailsWith(hex::ErrOddLength));
  EXPECT_THAT(enode::ParseID(digits.substr(2)), FailsWith("wrong length, want 64 hex chars"));

  // The scheme matches in any case, while the key keeps its own. A URL that also names a host is
  // no match.
  EXPECT_EQ(enode::MatchKeyOnlyURL("ENODE://aB1"), "aB1");
  EXPECT_EQ(enode::MatchKeyOnlyURL("enode://ab@10.0.0.1"), std::nullopt);
}

}  // namespace
}  // namespace cv::enr
