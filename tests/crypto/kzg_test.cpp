/*
 * Runs the KZG functions against shared vector files and checks the versioned hash and JSON errors
 * by hand. CheckVectors drives each file through a callback that decodes the inputs, calls one
 * function and returns the result as JSON text. Failures inside a callback travel back as errors
 * and are compared as null, so refused inputs go through the same path as good ones.
 */
#include "crypto/kzg.h"

#include "base/json/decode.h"
#include "crypto/digests.h"
#include "support/matchers.h"
#include "support/vectors.h"

namespace cv::kzg {
namespace {

/// Runs each case of a file. A case's result is null if its input is refused.
void CheckVectors(const std::string& name, size_t count,
                  const std::function<Result<std::string>(const json::Value&)>& run) {
  const json::Value vectors = test::LoadVectors("kzg/" + name + ".json");
  EXPECT_EQ(vectors.Size(), count) << name;
  for (const auto& [title, vector] : vectors.Members()) {
    // Text is compared with text, so run must return strings with their quotes. Any error reads as
    // null, whatever its cause.
    EXPECT_EQ(run(vector["input"]).value_or("null"), vector["output"].String()) << name << title;
  }
}

// Separates a proof that does not hold, which is the answer "false", from input that could not be
// judged, which stays an error and becomes null.
Result<std::string> Verdict(const Status& status) {
  if (!status && !status.Is(ErrInvalidProof)) {
    return status.error();
  }
  return status ? "true" : "false";
}

TEST(KZG, PublishedEvaluationProofs) {
  CV_REQUIRE_VECTORS();
  CheckVectors("verify_kzg_proof", 122, [](const json::Value& in) -> Result<std::string> {
    const auto commitment = CV_TRY(json::Decode<Commitment>(in["commitment"]));
    const auto point = CV_TRY(json::Decode<Point>(in["z"]));
    const auto claim = CV_TRY(json::Decode<Claim>(in["y"]));
    return Verdict(VerifyProof(commitment, point, claim, CV_TRY(json::Decode<Proof>(in["proof"]))));
  });
}

// One test, so that the full setup is loaded once.
TEST(KZG, PublishedBlobs) {
  CV_REQUIRE_VECTORS();
  const json::Value blobs = test::LoadVectors("kzg/blobs.json.gz");
  // Cases refer to blobs by name, so this looks up and decodes the blob before calling run. A blob
  // that fails to decode ends the case as null. The callback refers to blobs and must not outlive
  // it.
  const auto with_blob = [&](auto run) {
    return [&blobs, run](const json::Value& in) -> Result<std::string> {
      return run(CV_TRY(json::Decode<Blob>(blobs[in["blob"].Text()])), in);
    };
  };

  CheckVectors("blob_to_kzg_commitment", 11,
               with_blob([](const Blob& blob, const json::Value&) -> Result<std::string> {
                 return Quote(CV_TRY(BlobToCommitment(blob)).String());
               }));
  CheckVectors("compute_kzg_proof", 52,
               with_blob([](const Blob& blob, const json::Value& in) -> Result<std::string> {
                 const auto point = CV_TRY(json::Decode<Point>(in["z"]));
                 const auto [proof, claim] = CV_TRY(ComputeProof(blob, point));
                 // Must match the JSON output character by character, so there is no space after
                 // the comma.
                 return fmt::format(R"(["{}","{}"])", proof, claim);
               }));
  CheckVectors("compute_blob_kzg_proof", 15,
               with_blob([](const Blob& blob, const json::Value& in) -> Result<std::string> {
                 const auto commitment = CV_TRY(json::Decode<Commitment>(in["commitment"]));
                 return Quote(CV_TRY(ComputeBlobProof(blob, commitment)).String());
               }));
  CheckVectors("verify_blob_kzg_proof", 29,
               with_blob([](const Blob& blob, const json::Value& in) -> Result<std::string> {
                 const auto commitment = CV_TRY(json::Decode<Commitment>(in["commitment"]));
                 const auto proof = CV_TRY(json::Decode<Proof>(in["proof"]));
                 return Verdict(VerifyBlobProof(blob, commitment, proof));
               }));
}

TEST(KZG, VersionedHash) {
  // The hash of the 48 zero bytes keeps all but its first byte, which the version 01 replaces;
  // substr(4) skips "0x" and that byte's two digits.
  EXPECT_EQ(CalcBlobHashV1({}).String(), "0x01" + crypto::Sha256(Bytes(48)).String().substr(4));
}

TEST(KZG, JSONErrorsNameTheType) {
  // A number, a string that is too short, and one without the 0x prefix.
  for (const char* text : {"5", R"("0x00")", R"("00")"}) {
    EXPECT_THAT(json::Unmarshal<Commitment>(text), FailsWith(HasSubstr("kzg4844.Commitment")));
  }
}

}  // namespace
}  // namespace cv::kzg
