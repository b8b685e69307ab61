/*
 * Checks the Banderwagon group and the multiproofs built on it. Vectors pin down the basis,
 * doubling, commitments, the map to scalars and the refusal of bad encodings. The other tests need
 * no files: they check the identity through group arithmetic and run the prover against the
 * verifier with true and altered claims.
 */
#include "crypto/banderwagon/multiproof.h"
#include "support/matchers.h"
#include "support/vectors.h"

namespace cv::banderwagon {
namespace {

Point PointOf(const json::Value& text) { return Must(Point::Decode(FromHex(text.Text()))); }

// Builds the value digit by digit in the scalar field, so "12" is 1 * 10 + 2. The text must hold
// decimal digits only, without a sign.
Scalar ScalarOf(const json::Value& decimal) {
  Scalar value;
  for (const char digit : decimal.Text()) {
    value = value * Scalar(10) + Scalar(digit - '0');
  }
  return value;
}

TEST(Banderwagon, AgreesWithThePublishedVectors) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("verkle/group.json");

  Bytes basis;
  for (const Point& point : Basis().first<kWidth>()) {
    Append(basis, point.Encode());
  }
  EXPECT_EQ(crypto::Sha256(basis).Hex(), vectors["basis"]["sha256OfAll"].Text());

  // Doubled after each comparison, so entry i must be 2^i times entry 0 and the order of the file
  // matters.
  Point power = PointOf(vectors["generatorDoublings"].At(0));
  for (const json::Value& expected : vectors["generatorDoublings"].Elements()) {
    EXPECT_EQ(power.Encode().Hex(), expected.Text());
    EXPECT_EQ(power, PointOf(expected));
    power += power;
  }

  std::vector<Scalar> scalars;
  for (const json::Value& decimal : vectors["commitment"]["scalars"].Elements()) {
    scalars.push_back(ScalarOf(decimal));
  }
  EXPECT_EQ(CommitVector(scalars).Encode().Hex(), vectors["commitment"]["point"].Text());

  for (const json::Value& pair : vectors["mapToScalar"].Elements()) {
    EXPECT_EQ(PointOf(pair["point"]).MapToScalar().ToU256().String(), pair["scalar"].Text());
  }
  for (const auto& [name, text] : vectors["invalidPoints"].Members()) {
    EXPECT_THAT(Point::Decode(FromHex(text.Text())), Fails()) << name;
  }
}

TEST(Banderwagon, HasItsOrderAndAnIdentityOfZeros) {
  const Point identity = -Scalar::One() * Basis()[0] + Basis()[0];
  EXPECT_EQ(identity.Encode(), Hash());
  EXPECT_TRUE(identity.MapToScalar().IsZero());
  EXPECT_THAT(Point::Decode(Hash()), Gives(Point()));
}

TEST(Multiproof, HoldsForTrueEntriesAlone) {
  std::vector<Vector> vectors(2);
  for (size_t i = 0; i < kWidth; ++i) {
    // The added 7 keeps the operand non-zero at i = 0, where an inverse would not exist.
    vectors[0][i] = Scalar(i * i + 7).Inverse();
  }
  vectors[1][255] = Scalar(9);
  std::vector<Opening> openings = {
      {CommitVector(vectors[0]), {{0, vectors[0][0]}, {255, vectors[0][255]}}},
      {CommitVector(vectors[1]), {{17, Scalar()}, {255, Scalar(9)}}}};

  Multiproof proof = ProveOpenings(openings, vectors);
  EXPECT_TRUE(VerifyOpenings(openings, proof));
  proof.Evaluation.Last = proof.Evaluation.Last + Scalar::One();
  EXPECT_FALSE(VerifyOpenings(openings, proof));

  // Index 17 of the second vector holds zero. Proving still returns a proof for the false claim of
  // one; it is the verifier that must refuse it.
  openings[1].Entries[0].Value = Scalar::One();
  EXPECT_FALSE(VerifyOpenings(openings, ProveOpenings(openings, vectors)));
}

}  // namespace
}  // namespace cv::banderwagon
