/*
 * Computes in the tower of fields over Fp that the pairing needs: Fp2 adjoins i with i² = -1, Fp6
 * adjoins τ with τ³ = ξ = 9 + i, and Fp12 adjoins ω with ω² = τ. Each level is built from the
 * operations of the one below, and powers that overflow a level wrap round through `TimesXi` or
 * `TimesTau`. Sparse products, squarings in the cyclotomic subgroup and the Frobenius map have
 * shortcuts of their own.
 */
#include "crypto/bn254/fields.h"

namespace cv::bn254 {

Fp2 operator+(const Fp2& a, const Fp2& b) { return {a.C0 + b.C0, a.C1 + b.C1}; }
Fp2 operator-(const Fp2& a, const Fp2& b) { return {a.C0 - b.C0, a.C1 - b.C1}; }
Fp2 operator*(const Fp2& a, const Fp& b) { return {a.C0 * b, a.C1 * b}; }

// Products at every level take Karatsuba's form, which trades multiplications for additions.
Fp2 operator*(const Fp2& a, const Fp2& b) {
  const Fp low = a.C0 * b.C0;
  const Fp high = a.C1 * b.C1;
  return {low - high, (a.C0 + a.C1) * (b.C0 + b.C1) - low - high};
}

// Uses C0² - C1² = (C0 + C1)·(C0 - C1), so two multiplications do: 3 + 2i gives 5·1 and 2·6, which
// is 5 + 12i.
Fp2 Fp2::Square() const { return {(C0 + C1) * (C0 - C1), Twice(C0 * C1)}; }
Fp2 Fp2::Inverse() const { return Conjugate() * Norm().Inverse(); }

Fp2 Fp2::TimesXi() const {
  const Fp2 ninefold = Thrice(Thrice(*this));
  return {ninefold.C0 - C1, ninefold.C1 + C0};
}

static Fp6 operator+(const Fp6& a, const Fp6& b) { return {a.C0 + b.C0, a.C1 + b.C1, a.C2 + b.C2}; }
static Fp6 operator-(const Fp6& a, const Fp6& b) { return {a.C0 - b.C0, a.C1 - b.C1, a.C2 - b.C2}; }
static Fp6 operator*(const Fp6& a, const Fp2& b) { return {a.C0 * b, a.C1 * b, a.C2 * b}; }

static Fp6 operator*(const Fp6& a, const Fp6& b) {
  const Fp2 p0 = a.C0 * b.C0;
  const Fp2 p1 = a.C1 * b.C1;
  const Fp2 p2 = a.C2 * b.C2;
  // The τ³ term, a1·b2 + a2·b1, wraps to the constant with a factor ξ, and the τ⁴ term p2 wraps to
  // τ likewise.
  return {((a.C1 + a.C2) * (b.C1 + b.C2) - p1 - p2).TimesXi() + p0,
          (a.C0 + a.C1) * (b.C0 + b.C1) - p0 - p1 + p2.TimesXi(),
          (a.C0 + a.C2) * (b.C0 + b.C2) - p0 - p2 + p1};
}

namespace {

Fp6 TimesTau(const Fp6& a) { return {a.C2.TimesXi(), a.C0, a.C1}; }

/// a·(b0 + b1·τ).
Fp6 TimesLinear(const Fp6& a, const Fp2& b0, const Fp2& b1) {
  const Fp2 p0 = a.C0 * b0;
  const Fp2 p1 = a.C1 * b1;
  return {(a.C2 * b1).TimesXi() + p0, (a.C0 + a.C1) * (b0 + b1) - p0 - p1, a.C2 * b0 + p1};
}

Fp6 Invert(const Fp6& a) {
  // The product of `a` and this adjugate has no τ or τ² part, so one inversion in Fp2 is enough.
  const Fp6 adjugate = {a.C0.Square() - (a.C1 * a.C2).TimesXi(),
                        a.C2.Square().TimesXi() - a.C0 * a.C1, a.C1.Square() - a.C0 * a.C2};
  const Fp2 norm = a.C0 * adjugate.C0 + (a.C2 * adjugate.C1 + a.C1 * adjugate.C2).TimesXi();
  return adjugate * norm.Inverse();
}

/// The two coefficients of (a + b·s)², where s = ω³ and so s² = ξ.
std::pair<Fp2, Fp2> SquareInFp4(const Fp2& a, const Fp2& b) {
  const Fp2 aa = a.Square();
  const Fp2 bb = b.Square();
  return {aa + bb.TimesXi(), (a + b).Square() - aa - bb};
}

}  // namespace

Fp12 operator*(const Fp12& a, const Fp12& b) {
  const Fp6 low = a.C0 * b.C0;
  const Fp6 high = a.C1 * b.C1;
  return {low + TimesTau(high), (a.C0 + a.C1) * (b.C0 + b.C1) - low - high};
}

Fp12 operator*(const Fp12& a, const Line& line) {
  const Fp6 low = a.C0 * line.C0;
  // The line is C0 + C1·ω + C3·ω³, and as ω³ = τ·ω its upper half is C1 + C3·τ. Its zeros bring
  // the 18 products in Fp2 down to 13.
  const Fp6 high = TimesLinear(a.C1, line.C1, line.C3);
  return {low + TimesTau(high), TimesLinear(a.C0 + a.C1, line.C0 + line.C1, line.C3) - low - high};
}

Fp12 Fp12::Square() const {
  const Fp6 cross = C0 * C1;
  // The first product is C0² + τ·C1² + (1 + τ)·cross. Taking off the cross terms leaves the lower
  // half, at two Fp6 products in all.
  return {(C0 + C1) * (C0 + TimesTau(C1)) - cross - TimesTau(cross), cross + cross};
}

// This is the power p⁶, which is also the inverse of elements whose norm to Fp6 is one, at no more
// than the cost of negations.
Fp12 Fp12::Conjugate() const { return {C0, Fp6() - C1}; }

// (C0 + C1·ω)·(C0 - C1·ω) = C0² - τ·C1², which lies in Fp6 and is inverted there.
Fp12 Fp12::Inverse() const { return Conjugate() * Fp12{Invert(C0 * C0 - TimesTau(C1 * C1))}; }

Fp12 Fp12::Frobenius() const {
  // Here k is the power of ω that the coefficient belongs to. C1.C2 goes with τ²·ω = ω⁵, so it
  // takes factor 5.
  const auto map = [](const Fp2& c, size_t k) { return c.Conjugate() * FrobeniusFactor(k); };
  return {{C0.C0.Conjugate(), map(C0.C1, 2), map(C0.C2, 4)},
          {map(C1.C0, 1), map(C1.C1, 3), map(C1.C2, 5)}};
}

// After Granger and Scott: over Fp4, the square of a + b·ω + c·ω² is
// (3a² - 2ā) + (3s·c² + 2b̄)·ω + (3b² - 2c̄)·ω².
Fp12 Fp12::CyclotomicSquare() const {
  // Holds only in the cyclotomic subgroup; for other elements the result is not the square. The
  // pairs join the coefficients of ω^k and ω^(k+3), such as C0.C0 with C1.C1.
  const auto [a0, a1] = SquareInFp4(C0.C0, C1.C1);
  const auto [b0, b1] = SquareInFp4(C1.C0, C0.C2);
  const auto [c0, c1] = SquareInFp4(C0.C1, C1.C2);

  // These give 3·square - 2·old and 3·square + 2·old. Conjugation flips the sign of the s part,
  // hence the mix of both below.
  const auto minus = [](const Fp2& square, const Fp2& old) { return Twice(square - old) + square; };
  const auto plus = [](const Fp2& square, const Fp2& old) { return Twice(square + old) + square; };
  return {{minus(a0, C0.C0), minus(b0, C0.C1), minus(c0, C0.C2)},
          {plus(c1.TimesXi(), C1.C0), plus(a1, C1.C1), plus(b1, C1.C2)}};
}

const Fp2& FrobeniusFactor(size_t k) {
  static const auto factors = [] {
    // Entry k is ξ^(k·(p-1)/6), the factor that ω^k picks up when raised to the power p. The index
    // must be below 6, as it is not checked.
    std::array<Fp2, 6> powers = {Fp2::One(), crypto::Pow(Fp2::Xi(), (Fp::kModulus - 1) / 6)};
    for (size_t i = 2; i < powers.size(); ++i) {
      powers[i] = powers[i - 1] * powers[1];
    }
    return powers;
  }();
  return factors[k];
}

}  // namespace cv::bn254
