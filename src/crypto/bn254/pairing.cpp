#include "crypto/bn254/pairing.h"

#include <vector>

namespace cv::bn254 {
namespace {

/// The digits -1, 0 and 1 of the non-adjacent form that follow its leading 1, highest first. Only a
/// third of them is not zero, against half of the bits.
std::vector<int> SignedDigits(U256 value) {
  std::vector<int> digits;
  for (; value > 1; value = value >> 1) {
    const int digit = value[0] % 2 == 0 ? 0 : 2 - static_cast<int>(value[0] % 4);
    value += digit < 0 ? 1 : 0;
    digits.insert(digits.begin(), digit);
  }
  return digits;
}

/// One pair's share of the Miller loop: the multiple (x/z, y/z) of Q reached so far. Each step
/// gives the line that it went along, evaluated at P.
class Walk {
 public:
  Walk(const G1& p, const G2& q) : p_(p), q_(q), x_(q.X), y_(q.Y) {}

  const G2& Start() const { return q_; }

  Line Double() {
    const Fp2 xx = x_.Square();
    const Fp2 yy = y_.Square();
    const Fp2 zz = z_.Square();
    const Fp2 twice_yz = (y_ + z_).Square() - yy - zz;
    const Fp2 e = Thrice(zz * TwistB());
    const Fp2 f = Thrice(e);

    x_ = Twice(x_ * y_) * (yy - f);
    y_ = (yy + f).Square() - Thrice(Twice(e).Square());
    z_ = Twice(Twice(yy * twice_yz));
    return {-twice_yz * p_.Y, Thrice(xx) * p_.X, e - yy};
  }

  Line Add(const G2& point) {
    const Fp2 rise = y_ - point.Y * z_;
    const Fp2 run = x_ - point.X * z_;
    const Fp2 run_squared = run.Square();
    const Fp2 run_cubed = run_squared * run;
    const Fp2 g = x_ * run_squared;
    const Fp2 h = run_cubed + z_ * rise.Square() - Twice(g);

    x_ = run * h;
    y_ = rise * (g - h) - run_cubed * y_;
    z_ = z_ * run_cubed;
    return {run * p_.Y, -rise * p_.X, rise * point.X - run * point.Y};
  }

 private:
  G1 p_;
  G2 q_;
  Fp2 x_;
  Fp2 y_;
  Fp2 z_ = Fp2::One();
};

/// All pairs advance together, so that they share the squarings.
Fp12 MillerLoop(std::span<Walk> walks) {
  static const std::vector<int> digits = SignedDigits(6 * kU + 2);

  Fp12 f = Fp12::One();
  for (const int digit : digits) {
    f = f.Square();
    for (Walk& walk : walks) {
      f = f * walk.Double();
      if (digit != 0) {
        f = f * walk.Add(digit > 0 ? walk.Start() : -walk.Start());
      }
    }
  }

  for (Walk& walk : walks) {
    const G2 image = Frobenius(walk.Start());
    f = f * walk.Add(image);
    f = f * walk.Add(-Frobenius(image));
  }
  return f;
}

/// For an element of the cyclotomic subgroup.
Fp12 PowU(const Fp12& base) {
  static const std::vector<int> digits = SignedDigits(kU);

  const Fp12 inverse = base.Conjugate();
  Fp12 power = base;
  for (const int digit : digits) {
    power = power.CyclotomicSquare();
    if (digit != 0) {
      power = power * (digit > 0 ? base : inverse);
    }
  }
  return power;
}

/// Raises to (p¹² - 1)/n.
Fp12 FinalExponentiation(const Fp12& f) {
  // The factor (p⁶ - 1)(p² + 1) leads into the cyclotomic subgroup.
  Fp12 t = f.Conjugate() * f.Inverse();
  t = t * t.Frobenius().Frobenius();

  // What remains is y0 · y1² · y2⁶ · y3¹² · y4¹⁸ · y5³⁰ · y6³⁶.
  const Fp12 tu = PowU(t);
  const Fp12 tu2 = PowU(tu);
  const Fp12 tu3 = PowU(tu2);
  const Fp12 y0 = (t * (t * t.Frobenius()).Frobenius()).Frobenius();
  const Fp12 y1 = t.Conjugate();
  const Fp12 y2 = tu2.Frobenius().Frobenius();
  const Fp12 y3 = tu.Frobenius().Conjugate();
  const Fp12 y4 = (tu * tu2.Frobenius()).Conjugate();
  const Fp12 y5 = tu2.Conjugate();
  const Fp12 y6 = (tu3 * tu3.Frobenius()).Conjugate();

  const Fp12 a = y6.CyclotomicSquare() * y4 * y5;
  const Fp12 b = ((y3 * y5 * a).CyclotomicSquare() * a * y2).CyclotomicSquare();
  return (b * y1).CyclotomicSquare() * b * y0;
}

}  // namespace

bool PairingCheck(std::span<const std::pair<G1, G2>> pairs) {
  std::vector<Walk> walks;
  for (const auto& [p, q] : pairs) {
    if (!p.IsInfinity() && !q.IsInfinity()) {
      walks.emplace_back(p, q);
    }
  }
  return walks.empty() || FinalExponentiation(MillerLoop(walks)) == Fp12::One();
}

}  // namespace cv::bn254
