#pragma once

#include "crypto/bn254/curve.h"

namespace cv::bn254 {

/// The point (X/Z², Y/Z³), which can be added and doubled without a division. Z = 0 is infinity.
template <class Field>
struct Jacobian {
  Field X;
  Field Y;
  Field Z;

  static Jacobian From(const Point<Field>& point) {
    return {point.X, point.Y, point.IsInfinity() ? Field() : Field::One()};
  }

  Point<Field> Affine() const {
    const Field inverse = Z.Inverse();
    const Field inverse_squared = inverse.Square();
    return {X * inverse_squared, Y * inverse_squared * inverse};
  }

  Jacobian Double() const {
    const Field yy = Y.Square();
    const Field yyyy = yy.Square();
    const Field d = Twice(Twice(X * yy));
    const Field e = Thrice(X.Square());
    const Field x = e.Square() - Twice(d);
    return {x, e * (d - x) - Twice(Twice(Twice(yyyy))), Twice(Y * Z)};
  }

  /// Adding an affine point takes a third fewer multiplications than a general sum.
  Jacobian operator+(const Point<Field>& other) const {
    if (other.IsInfinity()) {
      return *this;
    }
    if (Z.IsZero()) {
      return From(other);
    }

    const Field zz = Z.Square();
    const Field run = other.X * zz - X;
    const Field rise = other.Y * zz * Z - Y;
    if (run.IsZero() && rise.IsZero()) {
      return Double();
    }

    const Field run_squared = run.Square();
    const Field run_cubed = run_squared * run;
    const Field v = X * run_squared;
    const Field x = rise.Square() - run_cubed - Twice(v);
    return {x, rise * (v - x) - Y * run_cubed, Z * run};
  }
};

}  // namespace cv::bn254
