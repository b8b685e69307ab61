#include "crypto/banderwagon/multiproof.h"

#include <map>
#include <numeric>

// For the claims f(z) = y, each weighted by the next power of a challenge, the prover commits to
// g(X), the sum of (f(X) - y) / (X - z). At a second challenge t, the verifier can then commit to
// h(X), the sum of f(X) / (t - z), and h(t) - g(t) must be the sum of y / (t - z).
namespace cv::banderwagon {
namespace {

/// Constants for polynomials that are given by their values.
struct Domain {
  Vector Inverses;     ///< Of the indices.
  Vector Derivatives;  ///< At each index, its differences to all others, multiplied.
  Vector InverseDerivatives;
};

const Domain& TheDomain() {
  static const auto domain = [] {
    auto made = std::make_unique<Domain>();
    for (size_t i = 0; i < kWidth; ++i) {
      Scalar derivative = Scalar::One();
      for (size_t j = 0; j < kWidth; ++j) {
        derivative = j == i ? derivative : derivative * (Scalar(i) - Scalar(j));
      }
      made->Inverses[i] = Scalar(i).Inverse();
      made->Derivatives[i] = derivative;
      made->InverseDerivatives[i] = derivative.Inverse();
    }
    return made;
  }();
  return *domain;
}

void AddMultiple(Vector& sum, const Scalar& factor, const Vector& values) {
  for (size_t i = 0; i < kWidth; ++i) {
    sum[i] = sum[i] + factor * values[i];
  }
}

/// (f(X) - f(z)) / (X - z).
Vector QuotientAt(const Vector& f, size_t z) {
  const Domain& domain = TheDomain();
  Vector quotient;
  for (size_t i = 0; i < kWidth; ++i) {
    quotient[i] = (f[i] - f[z]) * (i < z ? -domain.Inverses[z - i] : domain.Inverses[i - z]);
  }
  // The value at z is the one that makes the highest coefficient vanish.
  quotient[z] = -InnerProduct(quotient, domain.InverseDerivatives) * domain.Derivatives[z];
  return quotient;
}

/// 1 / (t - z) for each index z.
Vector InverseDistances(const Scalar& t) {
  Vector inverses;
  for (size_t z = 0; z < kWidth; ++z) {
    inverses[z] = (t - Scalar(z)).Inverse();
  }
  return inverses;
}

/// What a polynomial's values are multiplied with to give its value at the point so far away.
Vector LagrangeWeights(const Vector& inverse_distances) {
  const Scalar vanishing = std::accumulate(inverse_distances.begin(), inverse_distances.end(),
                                           Scalar::One(), std::multiplies())
                               .Inverse();
  Vector weights;
  for (size_t i = 0; i < kWidth; ++i) {
    weights[i] = vanishing * TheDomain().InverseDerivatives[i] * inverse_distances[i];
  }
  return weights;
}

Transcript TranscriptOf(std::span<const Opening> openings) {
  Transcript transcript("cv-deployer verkle multiproof");
  for (const Opening& opening : openings) {
    transcript.Add(opening.Commitment);
    transcript.Add(Scalar(opening.Entries.size()));
    for (const Term& entry : opening.Entries) {
      transcript.Add(Scalar(entry.Index));
      transcript.Add(entry.Value);
    }
  }
  return transcript;
}

}  // namespace

Multiproof ProveOpenings(std::span<const Opening> openings, std::span<const Vector> vectors) {
  Transcript transcript = TranscriptOf(openings);
  const Scalar ratio = transcript.Challenge();

  // Claims about the same index share one division.
  std::map<uint8_t, Vector> by_index;
  Scalar weight = Scalar::One();
  for (size_t i = 0; i < openings.size(); ++i) {
    for (const Term& entry : openings[i].Entries) {
      AddMultiple(by_index[entry.Index], weight, vectors[i]);
      weight = weight * ratio;
    }
  }

  Vector g;
  for (const auto& [z, f] : by_index) {
    AddMultiple(g, Scalar::One(), QuotientAt(f, z));
  }
  const Point quotient = CommitVector(g);
  transcript.Add(quotient);
  const Vector inverse_distances = InverseDistances(transcript.Challenge());

  Vector h_minus_g;
  for (const auto& [z, f] : by_index) {
    AddMultiple(h_minus_g, inverse_distances[z], f);
  }
  AddMultiple(h_minus_g, -Scalar::One(), g);
  return {quotient, ProveInnerProduct(transcript, h_minus_g, LagrangeWeights(inverse_distances))};
}

bool VerifyOpenings(std::span<const Opening> openings, const Multiproof& proof) {
  Transcript transcript = TranscriptOf(openings);
  const Scalar ratio = transcript.Challenge();
  transcript.Add(proof.Quotient);
  const Vector inverse_distances = InverseDistances(transcript.Challenge());

  Point h_minus_g = -Scalar::One() * proof.Quotient;
  Scalar value;
  Scalar weight = Scalar::One();
  for (const Opening& opening : openings) {
    Scalar factor;
    for (const Term& entry : opening.Entries) {
      const Scalar share = weight * inverse_distances[entry.Index];
      factor = factor + share;
      value = value + share * entry.Value;
      weight = weight * ratio;
    }
    h_minus_g += factor * opening.Commitment;
  }
  return VerifyInnerProduct(transcript, h_minus_g, LagrangeWeights(inverse_distances), value,
                            proof.Evaluation);
}

}  // namespace cv::banderwagon
