/*
 * Tests the precompiled contracts directly, without running any bytecode. A contract is looked up
 * by rule set and address, then asked for its output, its error or its price. Published vectors
 * cover the cryptographic operations, and handwritten cases cover malformed input, huge declared
 * lengths and the choice of the set. Tests that need the vectors ask for them first.
 */
#include <map>

#include "base/hex.h"
#include "base/text.h"
#include "crypto/bls12381.h"
#include "crypto/kzg.h"
#include "evm/limits.h"
#include "evm/precompiles/sets.h"
#include "machine.h"
#include "support/vectors.h"

namespace cv::evm {
namespace {

const chain::Rules kByzantium = {.IsByzantium = true};
const chain::Rules kCancun = {.IsCancun = true};
const chain::Rules kPrague = {.IsPrague = true};
const chain::Rules kVostel = {.IsCorvaneVostel = true};
const chain::Rules kLumbra = {.IsCorvaneLumbra = true};

// Throws if the rules have no contract at the address.
const PrecompiledContract& At(const chain::Rules& rules, uint64_t address) {
  return *ActivePrecompiledContracts(rules).at(AddressOf(address));
}

// Joins the numbers as 32-byte words, the layout in which these contracts take lengths,
// coordinates and scalars.
Bytes Words(std::initializer_list<U256> words) {
  Bytes bytes;
  for (const U256& word : words) {
    Append(bytes, word.Bytes32());
  }
  return bytes;
}

/// Checks a published case, which has an output and a price, or an error.
void Check(const PrecompiledContract& contract, const json::Value& vector) {
  // The vectors only describe these.
  static const std::map<std::string_view, std::string_view> our_texts = {
      {"bad input length", "invalid input length"},
      {"bad final flag", "invalid final flag"},
      {"field element not below the prime", bls12381::ErrFieldElementRange.String()},
  };
  SCOPED_TRACE(vector["name"].Text());
  const Bytes input = FromHex(vector["input"].Text());
  const Outcome outcome = contract.Run(input);

  if (const std::string_view error = vector["error"].Text(); !error.empty()) {
    // An error text that is not in the map must match the contract's own wording.
    EXPECT_THAT(outcome.Status, FailsWith(our_texts.contains(error) ? our_texts.at(error) : error));
    return;
  }
  EXPECT_OK(outcome.Status);
  EXPECT_EQ(outcome.Output, FromHex(vector["output"].Text()));
  EXPECT_EQ(std::to_string(contract.RequiredGas(input)), vector["gas"].Text());
}

TEST(Precompiles, Bls12381Vectors) {
  CV_REQUIRE_VECTORS();
  size_t count = 0;
  for (const auto& [name, operation] : test::LoadVectors("precompiles/bls12_381.json").Members()) {
    for (const json::Value& vector : operation["cases"].Elements()) {
      Check(At(kPrague, FromHex(operation["address"].Text()).back()), vector);
      ++count;
    }
  }
  // Guards against a file that was cut short or read only in part, which the loops alone would
  // accept.
  EXPECT_EQ(count, 142);
}

TEST(Precompiles, Bls12381Discounts) {
  CV_REQUIRE_VECTORS();
  const json::Value discounts = test::LoadVectors("precompiles/bls12_381_discounts.json");
  for (size_t terms = 1; terms <= 130; ++terms) {
    // Rows count from 0, and from 128 terms on the last row applies: 128, 129 and 130 terms all
    // use row 127.
    const size_t row = std::min<size_t>(terms, 128) - 1;
    const uint64_t discount = ParseInteger<uint64_t>(discounts.At(row).Text()).value();
    EXPECT_EQ(At(kPrague, 0x0d).RequiredGas(Bytes(terms * 160)), terms * 12 * discount);
    EXPECT_EQ(At(kPrague, 0x10).RequiredGas(Bytes(terms * 288)), terms * 45 * discount);
  }
  // A G1 term takes 160 bytes, so 159 hold no whole term and cost nothing.
  EXPECT_EQ(At(kPrague, 0x0d).RequiredGas(Bytes(159)), 0);
}

// Runs either the case named vector8 or the others, so that the slow one can have a test of its
// own. The count is checked in both.
void CheckBlake2F(bool slow_one) {
  const json::Value vectors = test::LoadVectors("precompiles/blake2f.json");
  ASSERT_EQ(vectors.Size(), 9);
  for (const json::Value& vector : vectors.Elements()) {
    if ((vector["name"].Text() == "vector8") == slow_one) {
      Check(At(kCancun, 9), vector);
    }
  }
}

TEST(Precompiles, Blake2FVectors) {
  CV_REQUIRE_VECTORS();
  CheckBlake2F(false);
}

// It takes a minute, so it is left to the target `slow_tests`.
TEST(Precompiles, DISABLED_Blake2FWithTheMostRounds) {
  CV_REQUIRE_VECTORS();
  CheckBlake2F(true);
}

TEST(Precompiles, P256Vectors) {
  CV_REQUIRE_VECTORS();
  const PrecompiledContract& verify = At(kVostel, 0x100);
  const json::Value vectors = test::LoadVectors("precompiles/p256_verify.json");
  ASSERT_EQ(vectors.Size(), 241);

  for (const json::Value& vector : vectors.Elements()) {
    const Bytes input = FromHex(vector["input"].Text());
    const Outcome outcome = verify.Run(input);
    EXPECT_OK(outcome.Status);
    EXPECT_EQ(outcome.Output, vector["valid"].IsTrue() ? Words({1}) : Bytes())
        << vector["id"].Text();
    // A single byte too many voids even a valid signature. As with a wrong signature, the result
    // is an empty output.
    EXPECT_EQ(verify.Run(Concat(input, Bytes{0})).Output, Bytes());
  }
  // The last two words are the public key, and the point (0, 0) is not on the curve.
  EXPECT_EQ(verify.Run(Words({1, 1, 1, 0, 0})).Output, Bytes());
  EXPECT_EQ(verify.RequiredGas({}), 3450);
}

TEST(Precompiles, RefuseMalformedInput) {
  // The hash at the front matches the commitment further on, so this input passes the check that
  // stops `Bytes(192)` and reaches the proof itself.
  Bytes blob_proof(192);
  const Hash versioned_hash = kzg::CalcBlobHashV1({});
  std::ranges::copy(versioned_hash, blob_proof.begin());

  // Neither 112,687 nor 112,688 is a multiple of the 192 bytes of a pair. The different texts
  // under kLumbra show that its upper limit lies between the two and is checked before the
  // multiple. On a curve with y² = x³ + 3, the point (1, 3) fails because 9 is not 4.
  const struct {
    const PrecompiledContract& Contract;
    Bytes Input;
    std::string Text;
  } cases[] = {
      {At(kCancun, 6), Words({1, 3}), "bn256: malformed point"},
      {At(kCancun, 7), Words({U256::Max()}), "bn256: coordinate exceeds modulus"},
      {At(kCancun, 8), Bytes(191), "bad elliptic curve pairing size"},
      {At(kVostel, 8), Bytes(112688), "bad elliptic curve pairing size"},
      {At(kLumbra, 8), Bytes(112687), "bad elliptic curve pairing size"},
      {At(kLumbra, 8), Bytes(112688), "bad elliptic curve pairing input size"},
      {At(kCancun, 10), Bytes(193), "invalid input length"},
      {At(kCancun, 10), Bytes(192), "mismatched versioned hash"},
      {At(kCancun, 10), blob_proof, "error verifying kzg proof: "},
  };
  for (const auto& [contract, input, text] : cases) {
    EXPECT_THAT(contract.Run(input).Status, FailsWith(testing::StartsWith(text)));
  }
}

// The header gives the lengths of base, exponent and modulus, in this order.
TEST(Precompiles, ModExpBoundsWhatItsHeaderDeclares) {
  const PrecompiledContract& modexp = At(kCancun, 5);
  const U256 two_to_64 = U256(1) << 64;
  const Bytes numbers = {3, 5, 7};

  for (const Bytes& header : {Words({kMaxMemory + 1, 1, 1}), Words({1, uint64_t{1} << 50, 1}),
                              Words({1, 1, kMaxMemory + 1}), Words({1, 1, kMaxMemory})}) {
    EXPECT_THAT(modexp.Run(Concat(header, numbers)).Status, FailsWith(ErrOutOfGas));
  }
  // The exponent takes up all the numbers after the base, so the modulus lies past the input and
  // reads as zero.
  EXPECT_EQ(modexp.Run(Concat(Words({1, kMaxMemory, 2}), numbers)).Output, Bytes(2));
  // The missing second byte of the modulus reads as zero, which makes it 0x0700 = 1,792. The
  // result is 3^5 = 243, in two bytes like the modulus.
  EXPECT_EQ(modexp.Run(Concat(Words({1, 1, 2}), numbers)).Output, (Bytes{0, 243}));

  // With an empty base and modulus, even an enormous exponent length is accepted at the minimum
  // price. An enormous base length instead drives the price to the largest value, not round to a
  // small one.
  EXPECT_OK(modexp.Run(Words({0, two_to_64 - 1, 0})).Status);
  EXPECT_EQ(modexp.RequiredGas(Words({0, two_to_64, 0})), 200);
  EXPECT_EQ(modexp.RequiredGas(Words({two_to_64, 0, 0})), UINT64_MAX);
  EXPECT_EQ(At(kByzantium, 5).RequiredGas(Words({two_to_64, 0, 0})), UINT64_MAX);
}

// The flags may be set together, and then kVostel's set of 11 wins over Prague's 19. With Verkle,
// 19 contracts can be called but 10 addresses are listed as warm.
TEST(Precompiles, AreChosenByTheNewestRule) {
  const struct {
    chain::Rules Rules;
    size_t Contracts;
    size_t Warm;
  } cases[] = {
      {{}, 4, 4},
      {kByzantium, 8, 8},
      {{.IsByzantium = true, .IsIstanbul = true}, 9, 9},
      {kCancun, 10, 10},
      {kPrague, 19, 19},
      {{.IsCancun = true, .IsVerkle = true}, 19, 10},
      {{.IsPrague = true, .IsCorvaneVostel = true}, 11, 11},
      {kLumbra, 11, 11},
  };
  for (const auto& [rules, contracts, warm] : cases) {
    EXPECT_EQ(ActivePrecompiledContracts(rules).size(), contracts);
    EXPECT_EQ(ActivePrecompiles(rules).size(), warm);
  }
}

}  // namespace
}  // namespace cv::evm
