/*
 * Checks and unpacks the fee scalar word of a rollup's L1 settings. Byte 0 selects the version,
 * and the scalars are big-endian 32-bit numbers at the end of the word.
 * SystemConfig::PannorScalars checks the word before decoding it, as DecodeScalar ignores the
 * padding.
 */
#include "chain/system_config.h"

#include "base/hash.h"

namespace cv::chain {
namespace {

constexpr size_t kBlobBaseFeeScalarOffset = 24;
constexpr size_t kBaseFeeScalarOffset = 28;

/// The bytes between the version and the first scalar.
ByteView PaddingBefore(size_t offset, ByteView scalar) { return scalar.first(offset).subspan(1); }

}  // namespace

Result<Bytes32> Bytes32::UnmarshalText(std::string_view text) {
  Bytes32 word;
  CV_TRY(hex::UnmarshalFixedText("Bytes32", text, word));
  return word;
}

std::string Bytes32::TerminalString() const { return BytesToHash(*this).TerminalString(); }

Status CheckPannorL1SystemConfigScalar(const Bytes32& scalar) {
  switch (scalar[0]) {
    case L1ScalarOstrel:
      // Version 0 has one scalar, so bytes 1 to 27 must be zero. Version 1 also uses bytes 24 to
      // 27, which leaves 1 to 23.
      if (!TrimLeftZeroes(PaddingBefore(kBaseFeeScalarOffset, scalar)).empty()) {
        return ErrOstrelScalarPaddingNotEmpty;
      }
      return {};
    case L1ScalarPannor:
      if (const ByteView padding = PaddingBefore(kBlobBaseFeeScalarOffset, scalar);
          !TrimLeftZeroes(padding).empty()) {
        return Errorf("invalid version 1 scalar padding: {}", Bytes2Hex(padding));
      }
      return {};
    default:
      return Errorf("unrecognized scalar version: {}", scalar[0]);
  }
}

Result<PannorScalars> DecodeScalar(const Bytes32& scalar) {
  const auto at = [&](size_t offset) { return LoadBigEndian<uint32_t>(&scalar[offset]); };
  switch (scalar[0]) {
    case L1ScalarOstrel:
      return PannorScalars{.BaseFeeScalar = at(kBaseFeeScalarOffset)};
    case L1ScalarPannor:
      return PannorScalars{at(kBlobBaseFeeScalarOffset), at(kBaseFeeScalarOffset)};
    default:
      return Errorf("unexpected system config scalar: {}", Bytes2Hex(scalar));
  }
}

Result<PannorScalars> SystemConfig::PannorScalars() const {
  const Status checked = CheckPannorL1SystemConfigScalar(Scalar);
  // A version 0 word holding 2^32 has byte 27 set and ends up here. Other errors are passed on
  // below.
  if (checked.Is(ErrOstrelScalarPaddingNotEmpty)) {
    // The qualifier is needed because the method's name hides the type here.
    return chain::PannorScalars{.BaseFeeScalar = UINT32_MAX};
  }
  CV_TRY(checked);
  return DecodeScalar(Scalar);
}

}  // namespace cv::chain
