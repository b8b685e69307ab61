/*
 * Covers the JSON reader and writer on loose values first and then on records. Limits and Order
 * use most of the field options: forms such as hex and base64, required and omitted fields, a base
 * record merged into its child, and a record that holds itself. Decoding goes from text to Value
 * to record, and the tests check each stage for exact content and for the error it gives.
 */
#include <map>

#include <absl/container/flat_hash_map.h>

#include "base/address.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "support/matchers.h"

namespace cv::json {
namespace {

struct Limits {
  uint64_t Gas = 0;
  std::optional<BigInt> Fee;

  bool operator==(const Limits&) const = default;
};
CV_RECORD(Limits, CV_CAMEL_FIELD(Gas).As<HexForm>().Required(),
          CV_CAMEL_FIELD(Fee).As<HexOrDecimalForm>().OmitEmpty());

// The fields of Limits appear in the same JSON object, between to and Small, through CV_GROUP.
// Small has no camel-case option and keeps its capital in output and messages.
struct Order : Limits {
  Address To;
  int8_t Small = 0;
  Bytes Memo;
  std::vector<Order> Parts;
  absl::flat_hash_map<std::string, Value> Extras;

  bool operator==(const Order&) const = default;
};
CV_RECORD(Order, CV_CAMEL_FIELD(To), CV_GROUP(Limits), CV_FIELD(Small).OmitEmpty(),
          CV_CAMEL_FIELD(Memo).As<Base64Form>().NullIfEmpty(), CV_CAMEL_FIELD(Parts).OmitEmpty(),
          CV_CAMEL_FIELD(Extras));

TEST(JSON, ValuesPassThroughExactly) {
  const std::string huge(90, '9');
  for (const std::string& text : {
           R"({"z":[1.50,-0,1e-3,)" + huge + R"(],"a":{},"z":[],"":null,"t":true})",
           huge,
           std::string("-12"),
           std::string(R"("\u003c\u0026\u2028\n\"\\ é\u0001")"),
       }) {
    // Numbers keep their spelling, so 1.50, -0 and 90 digits come back as written, and members
    // keep their order. Only the space in front is lost.
    EXPECT_EQ(Must(Parse(" " + text)).String(), text);
  }
  // The byte 0xFF is not valid UTF-8 and becomes the replacement character.
  EXPECT_THAT(Marshal("a\xFF"), Gives(R"("a\ufffd")"));
  EXPECT_THAT(Marshal(std::tuple(0.5, 1e21, 1e-7, nullptr)), Gives("[0.5,1e+21,1e-7,null]"));
}

TEST(JSON, RefusesMalformedText) {
  // The question mark is the eighth character of the second line, counted from one. The two huge
  // inputs must end in an error, not in an exhausted stack or memory.
  const std::pair<std::string, std::string_view> cases[] = {
      {" ", "EOF"},
      {R"({"a":[1)", "unexpected EOF"},
      {"{} {}", "unexpected trailing data"},
      {"{\n  \"a\": ?}", "invalid JSON at line 2, column 8"},
      {std::string(1'000'000, '['), "too deep"},
      {std::string(40'000'000, ','), "too many values"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(Parse(text), FailsWith(HasSubstr(message)));
  }
}

TEST(JSON, RecordsRoundTrip) {
  Order order{{.Gas = 21000}, HexToAddress("0xAB")};
  // Hash maps have no fixed order, so the writer must sort the keys: a comes before b. The number
  // is 2^64, one more than a uint64 holds.
  order.Extras = {{"b", Must(Parse("[18446744073709551616]"))}, {"a", Must(Parse("{}"))}};
  const std::string text = R"({
  "to": "0x00000000000000000000000000000000000000ab",
  "gas": "0x5208",
  "memo": null,
  "extras": {
    "a": {},
    "b": [
      18446744073709551616
    ]
  }
})";
  // 21000 is 0x5208. Fee, Small and Parts are empty and left out, while the empty Memo is written
  // as null.
  EXPECT_THAT(Marshal(order, {.Indent = true}), Gives(text));
  EXPECT_THAT(Unmarshal<Order>(text), Gives(order));
}

TEST(JSON, DecodingMergesAndTellsMissingFromNull) {
  Order order{{.Fee = 7}, MaxAddress, 3};
  // Keys match in any case, unknown ones are skipped, and fields not named keep their value. Null
  // leaves the plain integer Small at 3, but further down it clears Fee and Memo. The text AQI=
  // holds the bytes 1 and 2.
  ASSERT_OK(DecodeInto(Must(Parse(R"({"GAS":"0x1","small":null,"memo":"AQI=","x":1})")), order));
  EXPECT_EQ(order, (Order{{.Gas = 1, .Fee = 7}, MaxAddress, 3, {1, 2}}));

  ASSERT_OK(DecodeInto(Must(Parse(R"({"gas":"","fee":null,"memo":null})")), order));
  EXPECT_EQ(order, (Order{{}, MaxAddress, 3}));
  EXPECT_THAT(Unmarshal<Limits>(R"({"gas":"0x0","fee":10})"), Gives(Limits{.Fee = 10}));
}

TEST(JSON, DecodingErrorsNameThePlace) {
  // Some of these also lack the required gas, but a bad or unknown field is reported first. Paths
  // join the field names without indexes, as in parts.parts.fee. The escaped digit spells 0x1 and
  // is still refused.
  const std::pair<std::string, std::string_view> cases[] = {
      {"[]", "cannot unmarshal array into a value of type Order"},
      {R"({"gas":null})", "missing required field 'gas' for Order"},
      {R"({"gas":1})", "cannot unmarshal non-string into field gas of type uint64"},
      {R"({"gas":"0x\u0031"})",
       "cannot unmarshal invalid hex string into field gas of type uint64"},
      {R"({"to":"0x12"})", "field to: hex string has length 2, want 40 for Address"},
      {R"({"fee":1.5})", R"(field fee: invalid hex or decimal integer "1.5")"},
      {R"({"parts":[{"Small":128}]})",
       "cannot unmarshal number 128 into field parts.Small of type int8"},
      {R"({"parts":[{"gas":"0x1","parts":[{"fee":1.5}]}]})",
       R"(field parts.parts.fee: invalid hex or decimal integer "1.5")"},
      {R"({"parts":[{}]})", "field parts: missing required field 'gas' for Order"},
      {R"({"other":1})", R"(json: unknown field "other")"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(Unmarshal<Order>(text, {.Strict = true}), FailsWith(message)) << text;
  }
}

}  // namespace
}  // namespace cv::json
