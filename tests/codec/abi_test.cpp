/*
 * Exercises the ABI codec from type text to bytes and back: parsing types and JSON descriptions,
 * packing and unpacking, copying values into host types, decoding reverts and naming types for
 * bindings. Several tests share the description that Contract builds once, while ArgumentsOf and
 * Words make small type lists and encodings by hand. Host values become a Value, then 32-byte
 * words, and return the same way. Expected bytes come from hand-laid words, published vectors or
 * the cast program. Refusals are mostly matched by message, so the wording is pinned too.
 */
#include "codec/abi/abi.h"

#include "base/keccak.h"
#include "base/text.h"
#include "codec/abi/bind.h"
#include "codec/abi/revert.h"
#include "support/matchers.h"
#include "support/process.h"
#include "support/vectors.h"

namespace cv::abi {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

Arguments ArgumentsOf(const std::vector<std::string>& types) {
  Arguments arguments;
  for (const std::string& type : types) {
    arguments.push_back({.Type = Must(NewType(type))});
  }
  return arguments;
}

// Lays the numbers out as 32-byte words, the unit of the encoding, so an offset of 32 points at
// the second number: in {32, 1} it leads to the 1.
Bytes Words(std::initializer_list<U256> words) {
  Bytes data;
  for (const U256& word : words) {
    Append(data, word.Bytes32());
  }
  return data;
}

std::string Repeat(std::string_view text, size_t count) {
  return fmt::format("{}", fmt::join(std::vector(count, text), ""));
}

struct Point {
  int8_t X = 0;
  std::string Label;

  bool operator==(const Point&) const = default;
};
// The ABI names x and _label reach these fields because matching drops the underscore and raises
// the first letter.
CV_RECORD(Point, CV_FIELD(X), CV_FIELD(Label));

struct Shape {
  std::vector<Point> Points;
  std::array<U256, 2> Size;
  Hash Key;

  bool operator==(const Shape&) const = default;
};
// Key would not be found under the ABI name id, so the field states the name it answers to.
CV_RECORD(Shape, CV_FIELD(Points), CV_FIELD(Size), CV_FIELD(Key).WithABIName("id"));

// The fields stand in the opposite order from the outputs of owed, which shows that values are
// placed by name.
struct Payment {
  Address Owner;
  BigInt Value;
};
CV_RECORD(Payment, CV_FIELD(Owner), CV_FIELD(Value).WithABIName("amount"));

constexpr std::string_view kShape = R"({"name": "shape", "type": "tuple",
  "internalType": "struct Lib.Shape", "components": [
    {"name": "points", "type": "tuple[]", "components": [
      {"name": "x", "type": "int8"}, {"name": "_label", "type": "string"}]},
    {"name": "size", "type": "uint256[2]"}, {"name": "id", "type": "bytes32"}]})";

// Parsed once and kept for the whole run, so references into it stay valid. Three entries are
// irregular: a key spelt TYPE, a second transfer, stored as transfer0, and a second Late, which
// replaces the first.
const ABI& Contract() {
  static const ABI contract = Must(JSON(ReplaceAll(R"([
    {"type": "constructor", "inputs": [{"name": "x", "type": "uint256"}]},
    {"type": "function", "name": "transfer", "outputs": [{"type": "bool"}],
     "inputs": [{"name": "to", "type": "address"}, {"name": "amount", "type": "uint256"}]},
    {"TYPE": "function", "name": "transfer", "stateMutability": "view"},
    {"type": "function", "name": "draw", "inputs": [SHAPE], "outputs": [SHAPE]},
    {"type": "function", "name": "owed",
     "outputs": [{"name": "amount", "type": "uint256"}, {"name": "owner", "type": "address"}]},
    {"type": "event", "name": "Sent",
     "inputs": [{"name": "from", "type": "address", "indexed": true}, {"type": "uint8"}]},
    {"type": "error", "name": "Late"},
    {"type": "error", "name": "Late", "inputs": [{"type": "uint64"}]},
    {"type": "receive", "stateMutability": "payable"}])",
                                                   "SHAPE", kShape)));
  return contract;
}

TEST(ABIType, ParsesLaxly) {
  // Solidity writes the innermost length first, so int64[2][3] is three pairs: 3 * 2 * 32 = 192
  // head bytes. A dynamic type has one offset word of 32 in the head whatever its length. In the
  // last row 2^64 elements overflow the size, which stops at UINT64_MAX. Odd widths such as uint7
  // fall back to BigInt.
  const std::tuple<std::string_view, std::string_view, bool, uint64_t> cases[] = {
      {"uint8", "uint8", false, 32},
      {"uint7", "BigInt", false, 32},
      {"uint256abc", "BigInt", false, 32},
      {"address payable", "Address", false, 32},
      {"bytes0", "[]uint8", true, 32},
      {"function", "[24]uint8", false, 32},
      {"int64[2][3]", "[3][2]int64", false, 192},
      {"bool[2][]", "[][2]bool", true, 32},
      {"string[2]", "[2]string", true, 32},
      {"bool[4294967296][4294967296]", "[4294967296][4294967296]bool", false, UINT64_MAX},
  };
  for (const auto& [text, host, dynamic, head] : cases) {
    const Type type = Must(NewType(text));
    EXPECT_EQ(std::tuple(type.String(), type.GetType(), type.Dynamic, type.HeadSize),
              std::tuple(text, host, dynamic, head));
  }
  EXPECT_EQ(Must(NewType("Foo[]", "contract Foo[]")).Elem->T, AddressTy);
}

TEST(ABIType, RefusesMalformedText) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid type ''"},
      {"uint", "unsupported arg type: uint"},
      {"bytes33", "unsupported arg type: bytes33"},
      {"foo[]", "unsupported arg type: foo"},
      {"fixed128x18", "abi: error parsing variable size: "},
      {"bool[99999999999999999999]", "abi: error parsing variable size: "},
      {"uint256[", "invalid arg type in abi"},
      {"uint256[2x3]", "invalid formatting of array type"},
      {"bool" + Repeat("[]", 10'000), "abi: type is nested too deeply"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(NewType(text), FailsWith(StartsWith(message))) << message;
  }
}

TEST(ABIType, NamesTupleFields) {
  const auto tuple = [](const std::string& first, const std::string& second) {
    const ArgumentMarshaling components[] = {{first, "uint256"}, {second, "string"}};
    return NewType("tuple[]", "struct Lib.S[]", components);
  };
  const Type list = Must(tuple("a_b", "aB"));
  EXPECT_EQ(list.String(), "(uint256,string)[]");
  EXPECT_EQ(list.Elem->TupleRawName, "LibS");
  // Both names turn into AB: a_b loses its underscore and aB is capitalised. The second gets a 0
  // to stay distinct, and the original names are kept beside them.
  EXPECT_THAT(list.Elem->TupleType->Fields,
              ElementsAre(RecordField{"AB", "", "a_b"}, RecordField{"AB0", "", "aB"}));

  EXPECT_OK(tuple("größe", "x1"));
  EXPECT_THAT(tuple("a", "1x"), FailsWith("field 1 has invalid name"));
  EXPECT_THAT(tuple("_", "b"), FailsWith(HasSubstr("purely anonymous or underscored field")));
}

TEST(ABINames, RefuseAmbiguousMatches) {
  // The second part of a field is the tag that binds it to an ABI name. A mapping is refused when
  // two names share one field, two fields claim one name, or a tag matches nothing.
  const std::tuple<std::vector<std::string>, std::vector<RecordField>, std::string> cases[] = {
      {{"value", "_value"}, {}, "abi: multiple outputs mapping to the same struct field 'Value'"},
      {{"_"}, {}, "abi: purely underscored output cannot unpack to struct"},
      {{"a"}, {{"X", "b"}}, "struct: abi tag 'b' defined but not found in abi"},
      {{"a"}, {{"X", "a"}, {"Y", "a"}}, "struct: abi tag in 'Y' already mapped"},
      {{"a"}, {{"X", "a"}, {"A"}}, "abi: multiple variables maps to the same abi field 'a'"},
  };
  for (const auto& [names, fields, message] : cases) {
    EXPECT_THAT(MapArgNamesToStructFields(names, {.Fields = fields}), FailsWith(message));
  }

  // Only another name can take a field that a name has already taken.
  const std::vector<std::string> repeated = {"x", "x"};
  EXPECT_THAT(MapArgNamesToStructFields(repeated, {.Fields = {{"X"}}}),
              Gives(ElementsAre(std::pair("x", 0))));
}

TEST(ABIDescription, GivesNamesSignaturesAndDisplayTexts) {
  const ABI& abi = Contract();
  const Method& transfer = abi.Methods.at("transfer");
  EXPECT_EQ(transfer.String(), "function transfer(address to, uint256 amount) returns(bool)");
  EXPECT_EQ(abi.Methods.at("transfer0").String(), "function transfer() view returns()");
  EXPECT_TRUE(abi.Methods.at("transfer0").IsConstant());
  EXPECT_EQ(abi.Constructor.String(), "constructor(uint256 x) returns()");
  EXPECT_EQ(abi.Receive.String(), "receive() payable returns()");
  EXPECT_FALSE(abi.HasFallback());
  EXPECT_EQ(abi.Events.at("Sent").String(), "event Sent(address indexed from, uint8 arg1)");
  EXPECT_EQ(abi.Errors.at("Late").String(), "error Late(uint64 arg0)");

  // Bytes after the selector are ignored, so whole call data can be passed; fewer than four bytes
  // cannot be looked up.
  EXPECT_THAT(abi.MethodById(FromHex("a9059cbb00")), Gives(&transfer));
  EXPECT_THAT(abi.MethodById(FromHex("a9059c")), FailsWith(HasSubstr("too short (3 bytes)")));
  EXPECT_THAT(abi.MethodById(FromHex("deadbeef")), FailsWith("no method with id: 0xdeadbeef"));
  EXPECT_OK(abi.EventByID(Keccak256(AsBytes("Sent(address,uint8)"))));
  EXPECT_OK(abi.ErrorByID(SelectorOf("Late(uint64)")));
}

TEST(ABIDescription, RefusesBadEntries) {
  // The first message has two spaces because the empty type text stands between them. The payable
  // flag does not serve receive, which needs its stateMutability.
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"name": "f"}])", "abi: could not recognize type  of field f"},
      {R"([{"type": "fallback"}, {"type": "fallback"}])", "only single fallback is allowed"},
      {R"([{"type": "receive", "payable": true}])", "the statemutability of receive can only be"},
      {R"([{"type": "function", "inputs": [{"type": 1}]}])", "field inputs: argument json err: "},
      {R"([{"type": "function", "inputs": [{"type": "int"}]}])",
       "field inputs: unsupported arg type: int"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(JSON(text), FailsWith(StartsWith(message))) << text;
  }
}

// Builds the Value that Unpack should give for this type, since JSON alone cannot tell a uint32
// from a uint256 or an address from text. Lists recurse on Elem. Integers become SizedInteger or
// BigInt as the type says. Strings are taken as raw characters, not hex, save for addresses.
Value VectorValue(const Type& type, const json::Value& given) {
  if (type.Elem) {
    List list;
    for (const json::Value& element : given.Elements()) {
      list.Elements.push_back(VectorValue(*type.Elem, element));
    }
    return Value(std::move(list));
  }
  if (given.IsNumber()) {
    const BigInt number = BigInt::Parse(given.Text()).value();
    return type.IsSizedInteger() ? Value(SizedInteger{number.Uint64(), uint8_t(type.Size)})
                                 : Value(number);
  }
  if (type.T == AddressTy) {
    return Value(HexToAddress(given.Text()));
  }
  const Bytes bytes = CopyBytes(AsBytes(given.Text()));
  return type.T == BytesTy ? Value(bytes) : Value(FixedString{bytes});
}

TEST(ABICodec, PassesThePublishedVectors) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("abi/encode.json");
  ASSERT_EQ(vectors.Size(), 3);

  for (const auto& [name, vector] : vectors.Members()) {
    Arguments arguments;
    Values values;
    for (const json::Value& type : vector["types"].Elements()) {
      arguments.push_back({.Type = Must(NewType(type.Text()))});
      // values.size() is read before push_back runs, so it is the index of the argument that
      // matches the type just added.
      values.push_back(VectorValue(arguments.back().Type, vector["args"].At(values.size())));
    }
    const Bytes encoded = FromHex(vector["result"].Text());
    EXPECT_THAT(arguments.PackValues(values), Gives(encoded)) << name;
    EXPECT_THAT(arguments.Unpack(encoded), Gives(values)) << name;
  }
}

TEST(ABICodec, AgreesWithCastOnNestedRecords) {
  // The values sit on edges: both ends of int8, the largest word, and a label of 33 characters,
  // which needs a second word of data.
  const Shape shape{{{-128, "corner"}, {127, Repeat("x", 33)}}, {1, U256::Max()}, MaxHash};
  const std::string spelt =
      fmt::format("([(-128,corner),(127,{})],[1,{}],{})", Repeat("x", 33), U256::Max(), MaxHash);
  const test::Outcome cast =
      test::RunProgram({test::FoundryProgram("cast"),
                        {"calldata", "draw(((int8,string)[],uint256[2],bytes32))", spelt}});
  const Bytes call = FromHex(TrimSpace(cast.Out));
  EXPECT_THAT(Contract().Pack("draw", shape), Gives(call));

  // Unpack expects data without a selector. The inputs can be decoded as outputs because draw
  // declares the same tuple for both.
  const ByteView data = ByteView(call).subspan(kSelectorSize);
  const Value decoded = Must(Contract().Unpack("draw", data)).at(0);
  EXPECT_THAT(ConvertType<Shape>(decoded), Gives(shape));
  EXPECT_THAT(decoded.String(), StartsWith(R"({"points":[{"x":-128,"_label":"corner"},)"));
}

TEST(ABICodec, PutsStaticArraysInPlaceAndDynamicOnesInTheTail) {
  const Arguments arguments = ArgumentsOf({"uint8[2]", "bytes[2]", "int256"});
  const auto values = ToValues(std::array<uint8_t, 2>{7, 8}, std::array<Bytes, 2>{}, BigInt(-1));
  // The head has four words: 7 and 8 in place, the offset 4 * 32 = 128, and -1. The tail starts
  // with the offsets of two empty byte strings, counted from the tail's own start: 64 lies past
  // both offset words and 96 one word later. Their lengths are the two zeros.
  const Bytes encoded = Words({7, 8, 128, U256::Max(), 64, 96, 0, 0});
  EXPECT_THAT(arguments.PackValues(values), Gives(encoded));

  // The host sizes differ from the ABI's. Two numbers fill a three-element array whose last stays
  // 0, and a one-element array takes just the first of two byte strings.
  std::tuple<std::array<uint8_t, 3>, std::array<Bytes, 1>, std::optional<BigInt>> out;
  EXPECT_OK(arguments.Copy(out, Must(arguments.Unpack(encoded))));
  EXPECT_EQ(out, decltype(out)({7, 8, 0}, {}, -1));
}

TEST(ABICodec, RefusesValuesOfTheWrongType) {
  // Packing does not convert, even if the number would fit: an int64 of 1 is refused for uint8. A
  // width such as uint64 wants the native type, and uint256 wants a big integer.
  const std::tuple<std::string, Value, std::string> cases[] = {
      {"uint8", ToValue(int64_t{1}), "int64 as type uint8"},
      {"uint64", ToValue(BigInt(1)), "BigInt as type uint64"},
      {"uint256", ToValue(std::optional<BigInt>()), "nil as type BigInt"},
      {"bytes4", ToValue(std::array<uint8_t, 3>()), "[3]uint8 as type [4]uint8"},
      {"address", ToValue(Bytes(20)), "slice as type array"},
      {"bool[3]", ToValue(std::vector<bool>(2)), "[2]bool as type [3]bool"},
      {"bool[]", ToValue("text"), "string as type [0]slice"},
      {"bool[]", ToValue(Bytes(1)), "[]uint8 as type [0]bool"},
  };
  for (const auto& [type, value, message] : cases) {
    EXPECT_THAT(ArgumentsOf({type}).Pack(value),
                FailsWith("abi: cannot use " + message + " as argument"));
  }
  EXPECT_THAT(Contract().Pack("", 1, 2), FailsWith("argument count mismatch: got 2 for 1"));
  EXPECT_THAT(Contract().Pack("none"), FailsWith("method 'none' not found"));
  EXPECT_THAT(Contract().Pack("draw", Point()),
              FailsWith("field points for tuple not found in the given struct"));
}

TEST(ABICodec, RefusesMalformedData) {
  // Offset 1 plus a length word ends at 33, past the 32 bytes given. ~(2^63) is -2^63 - 1, one
  // below the int64 minimum. 64 + UINT64_MAX gives the 18446744073709551679 in the message, which
  // needs more than 64 bits. For 2^59 bools, 2^59 * 32 would wrap to 0 in 64 bits. The last type
  // holds 9^20 empty arrays that occupy no bytes, so length checks alone would not bound the work.
  const std::tuple<std::string, Bytes, std::string> cases[] = {
      {"bool", {}, "while arguments are expected"},
      {"bool", Bytes(31), "length insufficient 31 require 32"},
      {"bool", Words({2}), "improperly encoded boolean value"},
      {"uint8", Words({256}), "improperly encoded uint8 value"},
      {"int8", Words({128}), "improperly encoded int8 value"},
      {"int64", Words({~U256(uint64_t{1} << 63)}), "improperly encoded int64 value"},
      {"function", Words({1}), " 0 0 1]"},
      {"string", Words({1}), "offset 33 would go over slice boundary (len=32)"},
      {"string", Words({U256::Max()}), "would go over slice boundary (len=32)"},
      {"bytes", Words({32, 1}), "length insufficient 64 require 65"},
      {"bytes", Words({32, UINT64_MAX}), "length larger than int64: 18446744073709551679"},
      {"bool[]", Words({32, 2, 0}), "offset 64 would go over slice boundary (len=32)"},
      {"string[1]", Words({33}), "offset: 33, len(output): 32"},
      {"bool[576460752303423488]", Words({0}), "would go over slice boundary (len=32)"},
      {"bool[0]" + Repeat("[9]", 20), Bytes(320), "far larger than its encoding"},
  };
  for (const auto& [type, data, message] : cases) {
    EXPECT_THAT(ArgumentsOf({type}).Unpack(data), FailsWith(EndsWith(message))) << type;
  }
  // Surplus bits are not refused here. A width without a host type, uint24, keeps the full word,
  // and an address takes the low 20 bytes.
  EXPECT_THAT(ArgumentsOf({"uint24", "address"}).Unpack(Words({U256::Max(), U256::Max()})),
              Gives(ElementsAre(ToValue(U256::Max()), ToValue(MaxAddress))));
}

TEST(ABICodec, UnpacksByName) {
  const ABI& abi = Contract();
  ValueMap logged;
  EXPECT_OK(abi.UnpackIntoMap(logged, "Sent", Words({9})));
  // The parameter from is indexed, so it is absent from the data and from the map; the word 9
  // belongs to arg1.
  EXPECT_EQ(logged, (ValueMap{{"arg1", ToValue(uint8_t{9})}}));
  EXPECT_THAT(abi.Unpack("transfer", Bytes(63)), FailsWith(HasSubstr("improperly formatted")));
  EXPECT_THAT(abi.Unpack("transfer0", {}), FailsWith(HasSubstr("could not locate named method")));

  // An error's data begins with its selector, unlike a method's outputs, and a selector that does
  // not match is refused.
  const ContractError& late = abi.Errors.at("Late");
  EXPECT_THAT(late.Unpack(Concat(SelectorOf(late.Sig), Words({5}))),
              Gives(ElementsAre(ToValue(uint64_t{5}))));
  EXPECT_THAT(late.Unpack(Bytes(3)), FailsWith(HasSubstr("have 3, want at least 4")));
  EXPECT_THAT(late.Unpack(Bytes(4)), FailsWith(HasSubstr("invalid identifier, have 0x00000000")));
}

TEST(ABICopy, FillsWhatFitsAndNamesWhatDoesNot) {
  const auto owed = [](auto& out) {
    return Contract().UnpackIntoInterface(out, "owed", Words({5, 6}));
  };
  Payment payment;
  EXPECT_OK(owed(payment));
  EXPECT_EQ(payment.Value, 5);
  EXPECT_EQ(payment.Owner, HexToAddress("06"));

  const Arguments single = ArgumentsOf({"address"});
  // The argument has no name to match, so the value goes to Owner, the first field.
  EXPECT_OK(single.Copy(payment, ToValues(MaxAddress)));
  EXPECT_EQ(payment.Owner, MaxAddress);
  EXPECT_THAT(single.Copy(payment, {}), FailsWith(HasSubstr("attempting to copy no values")));

  Point point;
  Values none;
  bool flag = false;
  EXPECT_THAT(owed(point), FailsWith("abi: field amount can't be found in the given value"));
  EXPECT_THAT(owed(none), FailsWith(EndsWith("arguments for unpack, want 2, got 0")));
  EXPECT_THAT(owed(flag), FailsWith("abi:[2] cannot unmarshal tuple in to bool"));

  // ConvertType is strict: even widening uint8 to uint16 is refused, and a tuple with too few
  // places fails instead of dropping the label.
  EXPECT_THAT(ConvertType<Hash>(ToValue(BigInt(1))),
              FailsWith("abi: cannot unmarshal BigInt in to Hash"));
  EXPECT_THAT(ConvertType<U256>(ToValue(BigInt(-1))), Fails());
  EXPECT_THAT(ConvertType<uint16_t>(ToValue(uint8_t{1})), Fails());
  EXPECT_THAT(ConvertType<std::tuple<int8_t>>(ToValue(Point{1, "a"})),
              FailsWith(R"(could not find src field: string value: "a" in destination)"));
}

TEST(ABIRevert, GivesReasons) {
  const Selector panic = SelectorOf("Panic(uint256)");
  // The word 32 is the offset of the string and 4 its length. The shift by 256 - 32 = 224 bits
  // moves the four letters to the left end of the word, where byte data starts.
  const Bytes boom = Concat(SelectorOf("Error(string)"), Words({32, 4, U256(0x626f6f6d) << 224}));
  EXPECT_EQ(PackRevert("boom"), boom);
  EXPECT_THAT(UnpackRevert(boom), Gives("boom"));
  EXPECT_THAT(UnpackRevert(Concat(panic, Words({0x12}))), Gives("division or modulo by zero"));
  EXPECT_THAT(UnpackRevert(Concat(panic, Words({0x99}))), Gives("unknown panic code: 0x99"));
  EXPECT_THAT(UnpackRevert(panic), FailsWith(ErrEmptyData));
  EXPECT_THAT(UnpackRevert(Bytes(3)), FailsWith("invalid data for unpacking"));
}

// Custom errors are named with their arguments; data that no known error matches stays data, and
// where two interfaces declare errors of one selector, the one that the data fits is shown.
TEST(ABIRevert, NamesTheCustomErrorsOfTheInterfacesThatItKnows) {
  RevertDecoder decoder;
  decoder.Add(Must(JSON(R"([
      {"type": "error", "name": "Expired", "inputs": [
          {"name": "deadline", "type": "uint256"}, {"name": "now", "type": "uint256"}]},
      {"type": "error", "name": "Taken", "inputs": [
          {"name": "by", "type": "address"}, {"name": "note", "type": "string"},
          {"name": "tag", "type": "bytes4"}, {"name": "", "type": "int8"}]},
      {"type": "error", "name": "Closed", "inputs": []}])")));
  // The types match the first Expired, and so does the selector, but the parameter names differ.
  // Data of two words fits both, and the one added first is shown.
  decoder.Add(Must(JSON(R"([{"type": "error", "name": "Expired", "inputs": [
      {"name": "at", "type": "uint256"}, {"name": "then", "type": "uint256"}]}])")));
  const Selector expired = SelectorOf("Expired(uint256,uint256)");
  const Selector taken = SelectorOf("Taken(address,string,bytes4,int8)");
  const Selector closed = SelectorOf("Closed()");
  // In Taken the 128 is the offset of note, just after four head words; 2 is its length and 0x6869
  // the letters hi. ~U256(0) is -1 as an int8, named arg3 for its position. Expired with one word
  // matches a selector but lacks an argument, so it is shown as raw data.
  const std::pair<Bytes, std::string_view> cases[] = {
      {Concat(expired, Words({100, 130})), "revert: Expired(deadline: 100, now: 130)"},
      {Concat(taken,
              Words({0xabc, 128, U256(0xdeadbeef) << 224, ~U256(0), 2, U256(0x6869) << 240})),
       R"(revert: Taken(by: 0x0000000000000000000000000000000000000aBc, note: "hi", )"
       R"(tag: 0xdeadbeef, arg3: -1))"},
      {Bytes(closed.begin(), closed.end()), "revert: Closed()"},
      {PackRevert("boom"), "revert: boom"},
      {Concat(SelectorOf("Panic(uint256)"), Words({0x11})),
       "revert: arithmetic underflow or overflow"},
      {Concat(expired, Words({100})), "revert with data 0x"},
      {Concat(SelectorOf("Other(uint256)"), Words({1})), "revert with data 0x"},
      {Bytes{0x99, 0x12}, "revert with data 0x9912"},
      {Bytes(), "revert without a reason"},
  };
  for (const auto& [data, reason] : cases) {
    EXPECT_THAT(decoder.Reason(data), StartsWith(std::string(reason))) << Bytes2Hex(data);
  }
  EXPECT_THAT(RevertDecoder().Reason(Concat(expired, Words({100, 130}))),
              StartsWith("revert with data 0x"));
  // Where Reason falls back to showing the data, Unpack reports why it does not fit.
  EXPECT_THAT(decoder.Unpack(Concat(expired, Words({100}))),
              FailsWith(StartsWith("invalid data for Expired(uint256,uint256)")));
}

TEST(ABIBind, DeclaresEachTupleOnce) {
  const bind::Language& language = bind::LanguageOf(bind::Lang::Default);
  const Type& shape = Contract().Methods.at("draw").Inputs.at(0).Type;
  bind::Structs structs;
  // The order matters: a tuple has no name until BindStructType enters it in structs, so BindType
  // fails before that call and succeeds after it.
  EXPECT_THAT(language.BindType(shape, structs), Fails());
  EXPECT_EQ(language.BindStructType(shape, structs), "LibShape");
  // The inner tuple has no internalType to name it, so it is numbered, and its entry is found
  // under its signature.
  EXPECT_EQ(language.BindStructType(shape.TupleElems[0], structs), "[]Struct0");
  EXPECT_THAT(language.BindType(shape, structs), Gives("LibShape"));
  EXPECT_EQ(structs.at("(int8,string)").Fields.at(1).Name, "Label");

  EXPECT_THAT(language.BindTopicType(Must(NewType("bytes")), {}), Gives("common.Hash"));
  EXPECT_THAT(language.BindTopicType(Must(NewType("bytes4[2][]")), {}), Gives("[][2][4]byte"));
}

}  // namespace
}  // namespace cv::abi
