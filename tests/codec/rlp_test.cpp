/*
 * Checks the RLP encoder and decoder against shared vectors and against byte strings written out
 * by hand. Entry and Tree are sample records whose field tags cover nil, skipped, optional and
 * tail fields. ItemOf turns the JSON form of a vector into the generic Item used in both
 * directions. Other tests drive Stream, EncoderBuffer and the Split functions directly, where call
 * order and the state left by a failure matter.
 */
#include <sstream>

#include "base/address.h"
#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"
#include "support/matchers.h"
#include "support/vectors.h"

namespace cv::rlp {
namespace {

// On the wire this is a list of Count, To and the optional fields, without Local. An empty To is
// still written as 80, so {.Count = 1} gives c2 01 80, while unset optionals at the end take no
// bytes.
struct Entry {
  uint16_t Count = 0;
  std::optional<Address> To;
  int Local = 0;
  std::optional<BigInt> Fee;
  std::optional<std::vector<uint64_t>> Extras;

  bool operator==(const Entry&) const = default;
};
CV_RECORD(Entry, CV_FIELD(Count), CV_FIELD(To).RLPNil(), CV_FIELD(Local).NoRLP(),
          CV_FIELD(Fee).RLPOptional(), CV_FIELD(Extras).RLPOptional());

// Children gets no list header of its own; each child follows Entries inside the parent's list. An
// empty Tree is thus c1 c0, where c0 is Entries.
struct Tree {
  std::vector<Entry> Entries;
  std::vector<Tree> Children;

  bool operator==(const Tree&) const = default;
};
CV_RECORD(Tree, CV_FIELD(Entries), CV_FIELD(Children).RLPTail());

Item ItemOf(const json::Value& in) {
  if (in.IsArray()) {
    std::vector<Item> items;
    for (const json::Value& element : in.Elements()) {
      items.push_back(ItemOf(element));
    }
    return {items};
  }
  // A string with a leading '#' stands for an integer: "#1024" becomes the bytes of 1024, not its
  // characters.
  if (in.IsNumber() || in.Text().starts_with('#')) {
    return {BigInt::Parse(in.Text().substr(in.IsNumber() ? 0 : 1))->ToBytes()};
  }
  return {CopyBytes(AsBytes(in.Text()))};
}

TEST(RLP, PublishedVectors) {
  CV_REQUIRE_VECTORS();
  const json::Value valid = test::LoadVectors("rlp/valid.json");
  const json::Value invalid = test::LoadVectors("rlp/invalid.json");
  // The loops below would pass on empty files, so the count ensures there is something to check.
  ASSERT_EQ(valid.Size() + invalid.Size(), 28 + 26);

  for (const auto& [name, vector] : valid.Members()) {
    const Bytes encoded = FromHex(vector["out"].Text());
    EXPECT_THAT(EncodeToBytes(ItemOf(vector["in"])), Gives(encoded)) << name;
    EXPECT_THAT(DecodeBytes<Item>(encoded), Gives(ItemOf(vector["in"]))) << name;
    EXPECT_THAT(DecodeBytes<RawValue>(encoded), Gives(RawValue{encoded})) << name;
    EXPECT_THAT(CountValues(encoded), Gives(1)) << name;
  }
  for (const auto& [name, vector] : invalid.Members()) {
    EXPECT_THAT(DecodeBytes<Item>(FromHex(vector["out"].Text())), Fails()) << name;
  }
}

TEST(RLP, IntegersOfEveryWidthAgree) {
  const std::pair<uint64_t, std::string_view> cases[] = {
      {0, "80"}, {127, "7f"}, {128, "8180"}, {1024, "820400"}, {UINT64_MAX, "88ffffffffffffffff"},
  };
  for (const auto& [value, digits] : cases) {
    const Bytes encoded = FromHex(digits);
    EXPECT_EQ(IntSize(value), encoded.size());
    EXPECT_THAT(EncodeToBytes(value), Gives(encoded));
    EXPECT_THAT(EncodeToBytes(U256(value)), Gives(encoded));
    EXPECT_THAT(EncodeToBytes(BigInt(value)), Gives(encoded));
    EXPECT_THAT(DecodeBytes<uint64_t>(encoded), Gives(value));
    EXPECT_THAT(DecodeBytes<U256>(encoded), Gives(U256(value)));
    EXPECT_THAT(DecodeBytes<BigInt>(encoded), Gives(BigInt(value)));
  }
}

TEST(RLP, RecordsDropOnlyTrailingZeroOptionals) {
  const std::pair<Entry, std::string_view> cases[] = {
      {{.Count = 1}, "c20180"},
      {{.Fee = 0}, "c3808080"},
      {{.Fee = 5, .Extras = std::vector<uint64_t>()}, "c4808005c0"},
      {{.To = HexToAddress("0x1")}, "d680940000000000000000000000000000000000000001"},
  };
  for (const auto& [entry, digits] : cases) {
    EXPECT_THAT(EncodeToBytes(entry), Gives(FromHex(digits)));
    EXPECT_THAT(DecodeBytes<Entry>(FromHex(digits)), Gives(entry));
  }
  // The unset Fee must be filled with 80 to keep Extras in its place. That reads back as Fee = 0,
  // not as unset, so this case is only encoded.
  EXPECT_THAT(EncodeToBytes(Entry{.Extras = {{7}}}), Gives(FromHex("c5808080c107")));

  const Tree tree{.Children = {{}, {.Entries = {{}}}}};
  EXPECT_THAT(EncodeToBytes(tree), Gives(FromHex("c8c0c1c0c4c3c28080")));
  EXPECT_THAT(DecodeBytes<Tree>(FromHex("c8c0c1c0c4c3c28080")), Gives(tree));
}

TEST(RLP, FailedEncodingWritesNothing) {
  std::ostringstream out;
  const Entry negative{.Fee = -1};
  // "dog" stands before the negative number, so an encoder that wrote as it went would leave its
  // bytes in the stream ahead of the next list.
  EXPECT_THAT(Encode(out, std::tie("dog", negative)), FailsWith(ErrNegativeBigInt));
  EXPECT_OK(Encode(out, std::tuple("cat", true)));
  EXPECT_EQ(Bytes2Hex(AsBytes(out.str())), "c58363617401");
}

TEST(RLP, DecodingErrorsNameThePlace) {
  // Paths start at the outermost type. In c7c6c58301000080 the first three headers open Tree,
  // Entries and an Entry; 83 then announces three bytes for a two-byte Count.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF"},
      {"c1c000", "rlp: input contains more than one value"},
      {"80", "rlp: expected input list for Tree"},
      {"c0", "rlp: too few elements for Tree"},
      {"c2c3c0", "rlp: element is larger than containing list"},
      {"c7c6c58301000080",
       "rlp: input string too long for uint16, decoding into (Tree).Entries[0].Count"},
      {"c4c3c20080",
       "rlp: non-canonical integer (leading zero bytes) for uint16, "
       "decoding into (Tree).Entries[0].Count"},
      {"c4c3c280c0",
       "rlp: wrong kind of empty value (got List, want String) for Address, "
       "decoding into (Tree).Entries[0].To"},
      {"c4c3c28001", "rlp: input string too short for Address, decoding into (Tree).Entries[0].To"},
      {"c7c6c5808080c080",
       "rlp: input list has too many elements for Entry, decoding into (Tree).Entries[0]"},
  };
  for (const auto& [digits, message] : cases) {
    EXPECT_THAT(DecodeBytes<Tree>(FromHex(digits)), FailsWith(message)) << digits;
  }
}

TEST(RLP, StreamWalksLists) {
  const Bytes input = FromHex("c30281ff");
  Stream stream(input);
  EXPECT_THAT(stream.ListEnd(), FailsWith(ErrNotInList));
  EXPECT_THAT(stream.List(), Gives(3));
  // The failed Bool still consumes the 02, since the next read gives 255 from 81 ff. The failed
  // ListEnd calls leave the position alone.
  EXPECT_THAT(stream.Bool(), FailsWith("rlp: invalid boolean value: 2"));
  EXPECT_THAT(stream.ListEnd(), FailsWith(ErrNotAtEOL));
  EXPECT_THAT(stream.Uint<uint8_t>(), Gives(255));
  EXPECT_THAT(stream.Kind(), FailsWith(EOL));
  EXPECT_OK(stream.ListEnd());
  EXPECT_THAT(stream.Kind(), FailsWith(ErrEOF));
}

TEST(RLP, HostileInputCostsNeitherMemoryNorStack) {
  // The header announces 2^63 - 1 bytes, but two follow. The reader must reach the end of the
  // stream without first reserving the announced size.
  std::istringstream endless(std::string(AsText(FromHex("bf7fffffffffffffff0102"))));
  EXPECT_THAT(Stream(endless).Bytes(), FailsWith(ErrUnexpectedEOF));

  EncoderBuffer nested;
  std::vector<size_t> lists(100'000);
  std::ranges::generate(lists, [&] { return nested.List(); });
  // Lists close innermost first, hence the reverse walk. Decoding must stop with an error at some
  // depth before recursion could exhaust the stack.
  std::for_each(lists.rbegin(), lists.rend(), [&](size_t list) { nested.ListEnd(list); });
  EXPECT_THAT(DecodeBytes<Item>(nested.ToBytes()), FailsWith(ErrTooDeep));
}

TEST(RLP, SplitChecksHeaders) {
  // 8105 is refused because 05 is its own encoding, and b805 because payloads of up to 55 bytes
  // belong in the short header.
  const std::pair<std::string_view, const FixedError*> cases[] = {
      {"", &ErrUnexpectedEOF},   {"b8", &ErrUnexpectedEOF},         {"8105", &ErrCanonSize},
      {"81", &ErrValueTooLarge}, {"b8050102030405", &ErrCanonSize}, {"c0", &ErrExpectedString},
  };
  for (const auto& [digits, error] : cases) {
    EXPECT_THAT(SplitString(FromHex(digits)), FailsWith(*error)) << digits;
  }

  const Bytes input = FromHex("c28080ff");
  const Piece piece = Must(SplitList(input));
  EXPECT_EQ(Bytes2Hex(piece.Content), "8080");
  EXPECT_EQ(Bytes2Hex(piece.Rest), "ff");
}

}  // namespace
}  // namespace cv::rlp
