#include "crypto/banderwagon/inner_product.h"

#include <numeric>
#include <vector>

namespace cv::banderwagon {
namespace {

/// The basis as the rounds halve it. Its points stay sums of multiples of the original ones, for
/// which there are tables.
class FoldedBasis {
 public:
  FoldedBasis() { weights_.fill(Scalar::One()); }

  /// Commits to `values` with the points from `first` on.
  Point Commit(std::span<const Scalar> values, size_t first) const {
    std::vector<Term> terms;
    for (size_t i = 0; i < values.size(); ++i) {
      for (size_t index = first + i; index < kWidth; index += size_) {
        terms.push_back({static_cast<uint8_t>(index), values[i] * weights_[index]});
      }
    }
    return banderwagon::Commit(terms);
  }

  /// Adds `factor` times the upper half to the lower one.
  void Fold(const Scalar& factor) {
    size_ /= 2;
    for (size_t index = 0; index < kWidth; ++index) {
      if ((index & size_) != 0) {
        weights_[index] = weights_[index] * factor;
      }
    }
  }

 private:
  Vector weights_;  ///< Of each original point, within the point at its index modulo `size_`.
  size_t size_ = kWidth;
};

/// Adds `factor` times the upper half to the lower one, and gives that.
std::span<Scalar> Fold(std::span<Scalar> values, const Scalar& factor) {
  const size_t half = values.size() / 2;
  for (size_t i = 0; i < half; ++i) {
    values[i] = values[i] + factor * values[half + i];
  }
  return values.first(half);
}

/// The point that carries inner products along with the commitments.
Point ProductBase(Transcript& transcript, const Point& commitment, const Scalar& product) {
  transcript.Add(commitment);
  transcript.Add(product);
  return transcript.Challenge() * Basis().back();
}

Scalar ChallengeAfter(Transcript& transcript, const InnerProductProof::Round& round) {
  transcript.Add(round.Left);
  transcript.Add(round.Right);
  return transcript.Challenge();
}

}  // namespace

Scalar InnerProduct(std::span<const Scalar> a, std::span<const Scalar> b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), Scalar());
}

InnerProductProof ProveInnerProduct(Transcript& transcript, Vector committed, Vector known) {
  std::span<Scalar> a = committed;
  std::span<Scalar> b = known;
  const Point base = ProductBase(transcript, CommitVector(a), InnerProduct(a, b));

  InnerProductProof proof;
  FoldedBasis basis;
  for (InnerProductProof::Round& round : proof.Rounds) {
    const size_t half = a.size() / 2;
    round.Left = basis.Commit(a.last(half), 0) + InnerProduct(a.last(half), b.first(half)) * base;
    round.Right =
        basis.Commit(a.first(half), half) + InnerProduct(a.first(half), b.last(half)) * base;

    const Scalar challenge = ChallengeAfter(transcript, round);
    const Scalar inverse = challenge.Inverse();
    a = Fold(a, challenge);
    b = Fold(b, inverse);
    basis.Fold(inverse);
  }
  proof.Last = a[0];
  return proof;
}

bool VerifyInnerProduct(Transcript& transcript, Point commitment, Vector known,
                        const Scalar& product, const InnerProductProof& proof) {
  const Point base = ProductBase(transcript, commitment, product);
  commitment += product * base;

  std::span<Scalar> b = known;
  FoldedBasis basis;
  for (const InnerProductProof::Round& round : proof.Rounds) {
    const Scalar challenge = ChallengeAfter(transcript, round);
    const Scalar inverse = challenge.Inverse();
    commitment += challenge * round.Left + inverse * round.Right;
    b = Fold(b, inverse);
    basis.Fold(inverse);
  }
  return commitment == basis.Commit({&proof.Last, 1}, 0) + proof.Last * b[0] * base;
}

}  // namespace cv::banderwagon
