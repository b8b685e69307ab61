/*
 * Checks the small value types that other code builds on: errors, hashes and addresses, hex and
 * decimal numbers, 256-bit integers, base64, text for people and a fast random generator. Most
 * tests are tables of input and exact output. Where a second way to the same answer exists, the
 * results are compared instead, as with U256 against BigInt or Keccak over input in one piece and
 * in two.
 */
#include <random>
#include <set>

#include "base/address.h"
#include "base/base64.h"
#include "base/duration.h"
#include "base/forms.h"
#include "base/integers.h"
#include "base/keccak.h"
#include "base/random.h"
#include "base/scalar_hooks.h"
#include "base/storage_size.h"
#include "base/text.h"
#include "support/matchers.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

TEST(Error, KeepsItsCausesThroughWrapping) {
  const auto read = []() -> Result<int> { return SystemError("open a", ENOENT); };
  const auto load = [&]() -> Status {
    // On failure this returns from load with the text put in front, and the cause stays reachable
    // through As and Is.
    CV_TRY(read(), "failed to load {}", 7);
    return {};
  };
  const Error error = JoinErrors({load().error(), Errorf("then {}", ErrEOF)});

  EXPECT_EQ(error.String(), "failed to load 7: open a: no such file or directory\nthen EOF");
  EXPECT_EQ(error.As<Errno>()->Code, ENOENT);
  EXPECT_TRUE(error.Is(ErrEOF));
  // Is searches the causes, while equality compares the whole error.
  EXPECT_FALSE(error == ErrEOF);
  EXPECT_FALSE(Error(hex::ErrUintRange).Is(hex::ErrUint64Range));

  const std::vector<Error> two = {Error("a"), Error(ErrEOF)};
  EXPECT_EQ(JoinErrors(two, JoinForm::kCounted).String(), "2 errors occurred:\n\t* a\n\t* EOF\n\n");
  // The form changes only the text, so the causes can still be found.
  const Error bracketed = JoinErrors(two, JoinForm::kBracketed);
  EXPECT_EQ(bracketed.String(), "[a EOF]");
  EXPECT_TRUE(bracketed.Is(ErrEOF));
}

TEST(Keccak, MatchesKnownDigestsHoweverTheInputIsCut) {
  EXPECT_EQ(Keccak256({}).Hex(),
            "0xc5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(Keccak256(AsBytes("abc")).Hex(),
            "0x4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");

  // Keccak-256 takes 136 bytes at a time, so 300 bytes span two full blocks and a rest. The cuts
  // fall inside blocks, on their borders and at both ends.
  const Bytes input(300, 0xA3);
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    EXPECT_EQ(Keccak256(ByteView(input).first(cut), ByteView(input).subspan(cut)),
              Keccak256(input));
  }
}

TEST(Address, TextForms) {
  const std::string checksummed = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
  // Upper case changes the prefix to 0X too, which is accepted. Mixed case is not needed for
  // reading, but the default format restores it.
  const Address address = Must(Address::UnmarshalText(ToUpper(checksummed)));
  EXPECT_EQ(fmt::format("{}", address), checksummed);
  EXPECT_EQ(fmt::format("{:#x}", address), ToLower(checksummed));
  // An unknown format letter gives a marked text with the bare digits instead of an error.
  EXPECT_EQ(fmt::format("{:k}", address), "%!k(address=" + Bytes2Hex(address) + ")");
  // An odd number of digits is allowed here: 0x384 is the bytes 3 and 132.
  EXPECT_THAT(fmt::format("{:d}", HexToHash("384")), testing::EndsWith(" 0 3 132]"));
  EXPECT_EQ(Keccak256({}).TerminalString(), "c5d246..85a470");

  // UnmarshalText insists on the prefix, IsHexAddress does not.
  EXPECT_THAT(Address::UnmarshalText(Bytes2Hex(address)), FailsWith(hex::ErrMissingPrefix));
  EXPECT_TRUE(IsHexAddress(Bytes2Hex(address)));
  EXPECT_FALSE(IsHexAddress(std::string(39, '0') + "g"));
  // Input that is too long keeps its last 20 bytes. Reading stops at the first bad digit, so
  // 0x1234zz56 gives 0x1234.
  EXPECT_EQ(HexToAddress("0xff" + Bytes2Hex(address)), address);
  EXPECT_EQ(HexToAddress("0x1234zz56"), BigToAddress(0x1234));
}

TEST(Address, ForeignValuesMustFitExactly) {
  EXPECT_THAT(Scan<Address>(ColumnValue(MaxAddress)), Gives(MaxAddress));
  EXPECT_THAT(Scan<Address>(ColumnValue(MaxHash)),
              FailsWith("can't scan []byte of len 32 into Address, want 20"));
  // A column must deliver raw bytes of the exact length, while GraphQL must deliver text.
  EXPECT_THAT(Scan<Hash>(MaxHash.Hex()), FailsWith("can't scan string into Hash"));
  EXPECT_THAT(UnmarshalGraphQL<Hash>(MaxHash.Hex()), Gives(MaxHash));
  EXPECT_THAT(UnmarshalGraphQL<Address>(true), FailsWith("unexpected type bool for Address"));

  const auto always_29 = [] { return 29; };
  // 29 is 0x1d, and just the two bytes past index 29 of the 32 are set.
  EXPECT_EQ(Generate(Hash(), always_29), HexToHash("0x1d1d"));
}

TEST(Hex, RefusesMalformedText) {
  // The order of the checks shows here: 65 zeros are too long as well, but the leading zero is
  // reported. A one followed by 64 zeros is 2^256, the first number out of range.
  const std::pair<std::string, const FixedError*> quantities[] = {
      {"", &hex::ErrEmptyString},   {"1", &hex::ErrMissingPrefix},
      {"0x", &hex::ErrEmptyNumber}, {"0x" + std::string(65, '0'), &hex::ErrLeadingZero},
      {"0xzz", &hex::ErrSyntax},    {"0x1" + std::string(64, '0'), &hex::ErrBig256Range},
  };
  for (const auto& [text, error] : quantities) {
    EXPECT_THAT(hex::DecodeBig(text), FailsWith(*error)) << text;
  }
  EXPECT_THAT(hex::DecodeUint64("0x10000000000000000"), FailsWith(hex::ErrUint64Range));
  // Data needs two digits for each byte, unlike a number, for which 0x0 is fine.
  EXPECT_THAT(hex::Decode("0x0"), FailsWith(hex::ErrOddLength));
  EXPECT_EQ(hex::EncodeBig(-255), "-0xff");

  for (int c = 0; c < 256; ++c) {
    const std::string text = std::string("0X0") + static_cast<char>(c);
    // Both readers must agree on which of the 256 characters are hex digits. A refused text counts
    // as empty bytes on either side.
    EXPECT_EQ(hex::Decode(text).value_or(Bytes()), FromHex(text)) << c;
  }
}

TEST(Integers, ParseHexOrDecimal) {
  // The sign may follow the prefix.
  EXPECT_EQ(ParseBig256("0x-1"), BigInt(-1));
  EXPECT_EQ(ParseBig256(MaxBig256().String()), BigPow(2, 256) - 1);
  for (const std::string_view text : {"0x", "1 2", "--1", "1_0", "0b1"}) {
    EXPECT_EQ(ParseBig256(text), std::nullopt) << text;
    EXPECT_EQ(ParseUint64(text), std::nullopt) << text;
  }
  EXPECT_EQ(ParseBig256(BigPow(2, 256).String()), std::nullopt);
  EXPECT_EQ(ParseUint64("+1"), std::nullopt);
  // Negative numbers wrap, so -1 becomes 2^256 - 1, with every bit set.
  EXPECT_EQ(BytesToHash(U256Bytes(-1)), MaxHash);
  // The width is a minimum: 2^256 needs 33 bytes and is not cut to 32.
  EXPECT_EQ(PaddedBigBytes(BigPow(2, 256), 32).size(), 33);
}

TEST(U256, AgreesWithBigIntegers) {
  std::mt19937_64 random(1);
  // A third of the words are all zeros or all ones, where carries and borrows run across words.
  // The shift in number then varies the length.
  const auto word = [&] { return random() % 3 == 0 ? -(random() % 2) : random(); };
  const auto number = [&] { return U256(word(), word(), word(), word()) >> random() % 256; };

  for (int i = 0; i < 5000; ++i) {
    const U256 a = number();
    const U256 b = number();
    const BigInt x(a);
    const BigInt y(b);
    // Shifts run up to 299, past the width of 256, where nothing of the number may remain.
    const size_t shift = random() % 300;
    ASSERT_EQ(a + b, (x + y).WrapToU256());
    // When b is larger, the difference wraps modulo 2^256.
    ASSERT_EQ(a - b, (x - y).WrapToU256());
    ASSERT_EQ(a * b, (x * y).WrapToU256());
    // Dividing by zero gives 0 for U256, and BigInt is not asked to do it.
    ASSERT_EQ(a / b, b.IsZero() ? 0 : (x / y).WrapToU256());
    ASSERT_EQ(a % b, b.IsZero() ? 0 : (x % y).WrapToU256());
    ASSERT_EQ(a << shift, (x << shift).WrapToU256());
    ASSERT_EQ(a >> shift, (x >> shift).WrapToU256());
    ASSERT_EQ(a <=> b, x <=> y);
    ASSERT_EQ(U256::FromBytes(x.ToBytes()), a);
    ASSERT_THAT(hex::DecodeU256(hex::EncodeU256(a)), Gives(a));
  }
}

TEST(Base64, RoundTripsAndRefusesDamage) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(base64::Encode(AsBytes(plain)), text);
    EXPECT_THAT(base64::Decode(text), Gives(CopyBytes(AsBytes(plain))));
  }
  // Padding must be present, exact and last, and the URL alphabet is foreign to the standard one.
  for (const std::string_view text : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v=", "Zm-v"}) {
    EXPECT_THAT(base64::Decode(text), FailsWith(HasSubstr("illegal base64 data"))) << text;
  }
  // The three characters stand for 62, 63 and 60: 18 bits, of which 16 make fb ff and the last two
  // are zero.
  EXPECT_THAT(base64::Decode("-_8", base64::Alphabet::kRawURL), Gives(FromHex("fbff")));
}

TEST(Text, HumanForms) {
  // PrettyDuration cuts digits off and does not round, or 1.2345 seconds would end in 5. Sizes
  // change unit only above 1024, so 1024 itself stays in bytes, and 3 << 19 is one and a half
  // times 2^20. Quote keeps é but escapes the invisible U+200B and the byte 0xff.
  const std::pair<std::string, std::string_view> cases[] = {
      {Quote("a\"\n\x7f\xff é\u200b"), R"("a\"\n\x7f\xff é\u200b")"},
      {FormatDuration(-1h - 3500ms), "-1h0m3.5s"},
      {FormatDuration(1500ns), "1.5µs"},
      {PrettyDuration{1'234'567'891ns}.String(), "1.234s"},
      {PrettyDuration{12'500'000ns}.String(), "12.5ms"},
      {StorageSize(1024).String(), "1024.00 B"},
      {StorageSize(3 << 19).TerminalString(), "1.50MiB"},
  };
  for (const auto& [actual, expected] : cases) {
    EXPECT_EQ(actual, expected);
  }
}

TEST(FastRandom, TakesItsSeedFromTheSourceAndSetsEveryBit) {
  const RandomSource failing = [](ByteSpan) -> Status { return Error("no entropy"); };
  EXPECT_THAT(FastRandom::From(failing), FailsWith("no entropy"));

  // A seed that the state spreads badly gives repeats or stuck bits.
  for (const uint64_t seed : {uint64_t{0}, uint64_t{1}, UINT64_MAX}) {
    FastRandom random(seed);
    std::set<uint64_t> drawn;
    uint64_t ones = 0;
    uint64_t zeros = 0;
    for (int i = 0; i < 64; ++i) {
      const uint64_t number = random();
      drawn.insert(number);
      // Ones gathers the bits that were set at least once and zeros those that were clear at least
      // once. A bit stuck at either value leaves a gap in one of them.
      ones |= number;
      zeros |= ~number;
    }
    EXPECT_EQ(drawn.size(), 64) << seed;
    EXPECT_EQ(ones, UINT64_MAX) << seed;
    EXPECT_EQ(zeros, UINT64_MAX) << seed;
  }
}
}  // namespace
}  // namespace cv
