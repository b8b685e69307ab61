#pragma once

#include "crypto/bn254/curve.h"

namespace cv::test {

inline constexpr bn254::G1 kBn254G1 = {bn254::Fp(1), bn254::Fp(2)};

/// The point of the twist with x = 1, which lies outside the subgroup.
inline constexpr bn254::G2 kBn254Outsider = {
    bn254::Fp2::One(),
    {bn254::Fp(0x2869111d5381f072f8e2728fdb825a51aadd70e52c9830e9ab4b871c0531f1bb_u256),
     bn254::Fp(0xd1271953ed9ea0836846e70a1934187998c7f790cb4d7511b7f8da82de048a4_u256)}};

/// Its multiple by the cofactor, which lies inside.
inline constexpr bn254::G2 kBn254G2 = {
    {bn254::Fp(0x717c5e8819cc397e17ff13eb1fb9e85595d28adcfe99be713bd9e60646014ce_u256),
     bn254::Fp(0x20391cf8df1e17c18da4a765a1aee94f9a3d2b07da6eebb72bc28f5c42b0bd9a_u256)},
    {bn254::Fp(0x161b94ab47f657a4cb7cbd97d2bb6b8de9ec87f3c35fe2bfeb3b468c43c09d9e_u256),
     bn254::Fp(0x27ef4f7c07b8829f711307683a9d7def634144a08e30c0596bdaede7ff70435a_u256)}};

inline Bytes Marshal(const bn254::G2& point) {
  const auto bytes = [](const bn254::Fp& element) { return element.ToU256().Bytes32(); };
  return Concat(bytes(point.X.C1), bytes(point.X.C0), bytes(point.Y.C1), bytes(point.Y.C0));
}

}  // namespace cv::test
