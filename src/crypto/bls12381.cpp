/*
 * Wraps the blst library for both groups of BLS12-381. One set of templates serves G1 and G2, with
 * `Group` choosing the library's routines by affine type. Input is parsed into affine points, sums
 * are formed in projective coordinates, and `Normalise` brings them back. `Decode` checks the
 * encoding and the curve equation but not the subgroup, so callers of `MultiExp` and
 * `PairingCheck` must call `CheckSubgroup` first on points that come from `Decode`.
 */
#include "crypto/bls12381.h"

namespace cv::bls12381 {
namespace {

constexpr size_t kPaddingSize = kFieldElementSize - sizeof(blst_fp);

/// The library's routines for one of the groups, whose names differ only in the group's number.
template <class Affine>
struct Group;

// N is pasted into the library's names, so `CV_BLS_GROUP(2)` specialises `Group` for
// `blst_p2_affine` and takes `blst_p2_to_affine` and its siblings.
#define CV_BLS_GROUP(N)                                                             \
  template <>                                                                       \
  struct Group<blst_p##N##_affine> {                                                \
    using Projective = blst_p##N;                                                   \
    static constexpr std::string_view kName = "g" #N;                               \
    static constexpr auto& kOutsideSubgroup = ErrG##N##PointSubgroup;               \
    static constexpr auto IsInfinity = blst_p##N##_affine_is_inf;                   \
    static constexpr auto IsOnCurve = blst_p##N##_affine_on_curve;                  \
    static constexpr auto IsInSubgroup = blst_p##N##_affine_in_g##N;                \
    static constexpr auto FromAffine = blst_p##N##_from_affine;                     \
    static constexpr auto ToAffine = blst_p##N##_to_affine;                         \
    static constexpr auto Add = blst_p##N##_add_or_double_affine;                   \
    static constexpr auto Map = blst_map_to_g##N;                                   \
    static constexpr auto MultiExp = blst_p##N##s_mult_pippenger;                   \
    static constexpr auto ScratchSize = blst_p##N##s_mult_pippenger_scratch_sizeof; \
  }

CV_BLS_GROUP(1);
CV_BLS_GROUP(2);

#undef CV_BLS_GROUP

void Write(Bytes& out, const blst_fp& element) {
  // The element is written at the very end of the new space, which leaves the leading 16 bytes as
  // zero padding.
  out.resize(out.size() + kFieldElementSize);
  blst_bendian_from_fp(&out[out.size() - sizeof(blst_fp)], &element);
}

void Write(Bytes& out, const blst_fp2& element) {
  Write(out, element.fp[0]);
  Write(out, element.fp[1]);
}

Status Read(ByteView data, blst_fp& out) {
  if (data.size() != kFieldElementSize) {
    return ErrInvalidFieldElementLength;
  }
  // The length has to be checked before this, since the slice needs at least 16 bytes.
  if (!TrimLeftZeroes(data.first(kPaddingSize)).empty()) {
    return ErrInvalidFieldElementTopBytes;
  }

  // The library reduces what is too large, which then fails to come back the same.
  blst_fp_from_bendian(&out, &data[kPaddingSize]);
  // The modulus itself, for instance, is read as zero and written back as 64 zero bytes, which
  // differ from the input.
  Bytes canonical;
  Write(canonical, out);
  return Equal(canonical, data) ? Status() : ErrFieldElementRange;
}

// Declared ahead because the calls go round: a G2 point is halved into two `blst_fp2`, whose
// `Read` halves again. Its 256 bytes become 128 and then 64. An odd length leaves halves of
// unequal size, of which at least one fails the length check.
Status ReadHalves(ByteView data, auto& first, auto& second);

Status Read(ByteView data, blst_fp2& out) { return ReadHalves(data, out.fp[0], out.fp[1]); }

Status ReadHalves(ByteView data, auto& first, auto& second) {
  CV_TRY(Read(data.first(data.size() / 2), first));
  return Read(data.subspan(data.size() / 2), second);
}

template <class Affine>
Point<Affine> Normalise(const typename Group<Affine>::Projective& projective) {
  Point<Affine> point;
  Group<Affine>::ToAffine(&point.Value, &projective);
  return point;
}

}  // namespace

template <class Affine>
Result<Point<Affine>> Point<Affine>::Decode(ByteView data) {
  if (data.size() != kEncodedSize) {
    return Errorf("invalid {} point length", Group<Affine>::kName);
  }

  Point point;
  CV_TRY(ReadHalves(data, point.Value.x, point.Value.y));
  // The library counts the all-zero point, infinity, as on the curve, so it needs no case of its
  // own.
  if (!Group<Affine>::IsOnCurve(&point.Value)) {
    return ErrNotOnCurve;
  }
  return point;
}

template <class Affine>
Result<Point<Affine>> Point<Affine>::Map(ByteView coordinate) {
  // The type of x is `blst_fp` in G1 and `blst_fp2` in G2, so the input must have 64 or 128 bytes.
  decltype(Affine::x) element;
  CV_TRY(Read(coordinate, element));

  typename Group<Affine>::Projective image;
  // The null stands for an optional second element, whose image the library would add. The library
  // also clears the cofactor, which puts the result in the subgroup.
  Group<Affine>::Map(&image, &element, nullptr);
  return Normalise<Affine>(image);
}

template <class Affine>
Point<Affine> Point<Affine>::MultiExp(std::span<const std::pair<Point, U256>> terms) {
  // The library takes little-endian scalars, and no point at infinity.
  std::vector<const Affine*> points;
  std::vector<const uint8_t*> scalars;
  for (const auto& [point, scalar] : terms) {
    // Skipping a term drops point and scalar together, so the two lists stay in step. Both hold
    // pointers into `terms`, not copies.
    if (!Group<Affine>::IsInfinity(&point.Value)) {
      points.push_back(&point.Value);
      scalars.push_back(reinterpret_cast<const uint8_t*>(&scalar));
    }
  }
  // With no terms, or with infinity alone, the sum is infinity, which is the default point.
  if (points.empty()) {
    return {};
  }

  std::vector<limb_t> scratch(Group<Affine>::ScratchSize(points.size()) / sizeof(limb_t));
  typename Group<Affine>::Projective sum;
  // The scalars are read at their full 256 bits, so they need not be reduced below `kOrder`.
  Group<Affine>::MultiExp(&sum, points.data(), points.size(), scalars.data(), 8 * sizeof(U256),
                          scratch.data());
  return Normalise<Affine>(sum);
}

template <class Affine>
Bytes Point<Affine>::Encode() const {
  Bytes data;
  Write(data, Value.x);
  Write(data, Value.y);
  return data;
}

template <class Affine>
Status Point<Affine>::CheckSubgroup() const {
  return Group<Affine>::IsInSubgroup(&Value) ? Status() : Group<Affine>::kOutsideSubgroup;
}

template <class Affine>
Point<Affine> Point<Affine>::operator+(const Point& other) const {
  typename Group<Affine>::Projective sum;
  Group<Affine>::FromAffine(&sum, &Value);
  // This routine also handles equal operands, for which the plain addition formula breaks down.
  Group<Affine>::Add(&sum, &sum, &other.Value);
  return Normalise<Affine>(sum);
}

// The member templates are defined in this source file, so other sources can link only against
// these two instantiations.
template struct Point<blst_p1_affine>;
template struct Point<blst_p2_affine>;

bool PairingCheck(std::span<const std::pair<G1, G2>> pairs) {
  std::vector<const blst_p1_affine*> ps;
  std::vector<const blst_p2_affine*> qs;
  for (const auto& [p, q] : pairs) {
    // A pairing with infinity on either side is one and cannot change the product.
    if (!blst_p1_affine_is_inf(&p.Value) && !blst_p2_affine_is_inf(&q.Value)) {
      ps.push_back(&p.Value);
      qs.push_back(&q.Value);
    }
  }
  if (ps.empty()) {
    return true;
  }

  blst_fp12 product;
  // The Miller loops share one product, so the costly final exponentiation runs once for the whole
  // list. Only after it can the value be compared with one: the pairs (P, Q) and (-P, Q) then
  // cancel out.
  blst_miller_loop_n(&product, qs.data(), ps.data(), ps.size());
  blst_final_exp(&product, &product);
  return blst_fp12_is_one(&product);
}

}  // namespace cv::bls12381
