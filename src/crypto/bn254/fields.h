#pragma once

#include "base/u256_literal.h"
#include "crypto/prime_field.h"

/// The pairing-friendly curve of EIP-196 and EIP-197, also known as alt_bn128.
namespace cv::bn254 {

/// The parameter u, from which the field's prime and the groups' order follow.
inline constexpr U256 kU = 4965661367192848881;

struct FieldPrime {
  static constexpr U256 kValue =
      21888242871839275222246405745257275088696311157297823662689037894645226208583_u256;
};

inline constexpr U256 kOrder =
    21888242871839275222246405745257275088548364400416034343698204186575808495617_u256;

using Fp = crypto::PrimeField<FieldPrime>;

template <class Field>
Field Twice(const Field& a) {
  return a + a;
}

template <class Field>
Field Thrice(const Field& a) {
  return a + a + a;
}

/// C0 + C1·i, where i² = -1.
struct Fp2 {
  Fp C0;
  Fp C1;

  static constexpr Fp2 One() { return {Fp::One()}; }

  /// ξ = 9 + i, on which the rest of the tower and the twist are built.
  static constexpr Fp2 Xi() { return {Fp(9), Fp::One()}; }

  bool IsZero() const { return C0.IsZero() && C1.IsZero(); }
  Fp2 Conjugate() const { return {C0, -C1}; }
  Fp Norm() const { return C0.Square() + C1.Square(); }
  Fp2 Square() const;
  Fp2 Inverse() const;
  Fp2 TimesXi() const;

  bool operator==(const Fp2&) const = default;
};

Fp2 operator+(const Fp2& a, const Fp2& b);
Fp2 operator-(const Fp2& a, const Fp2& b);
Fp2 operator*(const Fp2& a, const Fp2& b);
Fp2 operator*(const Fp2& a, const Fp& b);
inline Fp2 operator-(const Fp2& a) { return Fp2() - a; }

/// C0 + C1·τ + C2·τ², where τ³ = ξ.
struct Fp6 {
  Fp2 C0;
  Fp2 C1;
  Fp2 C2;

  bool operator==(const Fp6&) const = default;
};

/// The sparse element C0 + C1·ω + C3·ω³ of Fp12 that a line of the Miller loop evaluates to.
struct Line {
  Fp2 C0;
  Fp2 C1;
  Fp2 C3;
};

/// C0 + C1·ω, where ω² = τ.
struct Fp12 {
  Fp6 C0;
  Fp6 C1;

  static constexpr Fp12 One() { return {{Fp2::One()}}; }

  Fp12 Square() const;
  Fp12 Inverse() const;

  /// The p-th power.
  Fp12 Frobenius() const;

  /// The p⁶-th power, which within the cyclotomic subgroup is the inverse.
  Fp12 Conjugate() const;

  /// The square of an element of the cyclotomic subgroup, at half the usual cost.
  Fp12 CyclotomicSquare() const;

  bool operator==(const Fp12&) const = default;
};

Fp12 operator*(const Fp12& a, const Fp12& b);
Fp12 operator*(const Fp12& a, const Line& line);

/// ξ^(k(p-1)/6) for k below 6: the factor that the p-th power puts on ω^k.
const Fp2& FrobeniusFactor(size_t k);

}  // namespace cv::bn254
