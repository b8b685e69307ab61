/*
 * Converts a 32-byte protocol version to and from its fields, prints it and ranks it against
 * another. `Encode` and `Parse` share one byte layout, and `String` and `Compare` read the fields
 * through `Parse`. As `Parse` gives zeroes for an unknown type, `String` looks at the type before
 * it calls it.
 */
#include "chain/protocol_version.h"

#include <cctype>

#include "base/hash.h"
#include "base/json/decode.h"

namespace cv::chain {
namespace {

// Byte 0 is the type, bytes 8 to 15 the build, and bytes 16 to 31 four big-endian numbers. `Parse`
// does not read bytes 1 to 7.
constexpr size_t kBuildOffset = 8;
constexpr size_t kNumbersOffset = 16;

/// Major, minor, patch and pre-release.
using Numbers = std::array<uint32_t, 4>;

Numbers NumbersOf(const ProtocolVersionV0& version) {
  return {version.Major, version.Minor, version.Patch, version.PreRelease};
}

/// A pre-release ranks with the version before the one that it announces.
Numbers RankOf(ProtocolVersionV0 version) {
  // For example, 3.1.0-2 ranks as 3.0.4294967295-2: above 3.0.9, yet below 3.1.0. The pre-release
  // number stays, so that 3.1.0-1 is below 3.1.0-2.
  if (version.PreRelease == 0) {
    return NumbersOf(version);
  }

  if (version.Patch != 0) {
    --version.Patch;
  } else if (version.Minor != 0) {
    --version.Minor;
    version.Patch = UINT32_MAX;
  } else if (version.Major != 0) {
    // The patch is 0 here and may stay so, since a minor number at the maximum is already above
    // that of each valid version.
    --version.Major;
    version.Minor = UINT32_MAX;
  }
  return NumbersOf(version);
}

// `RankOf` uses the maximum as a number beyond all real ones, so a version that contains it itself
// cannot be ranked.
bool IsValid(const ProtocolVersionV0& version) {
  return std::ranges::max(NumbersOf(version)) != UINT32_MAX;
}

// The tag must not be empty, because `front` needs a first byte; `String` checks that beforehand.
bool IsReadable(ByteView tag) {
  const auto allowed = [](uint8_t c) { return std::isalnum(c) != 0 || c == '-' || c == '.'; };
  return tag.front() != '.' && std::ranges::all_of(tag, allowed);
}

}  // namespace

ProtocolVersion ProtocolVersionV0::Encode() const {
  ProtocolVersion version;
  std::ranges::copy(Build, &version[kBuildOffset]);
  for (size_t i = 0; const uint32_t number : NumbersOf(*this)) {
    StoreBigEndian(&version[kNumbersOffset + 4 * i++], number);
  }
  return version;
}

Result<ProtocolVersion> ProtocolVersion::UnmarshalText(std::string_view text) {
  return BytesTo<ProtocolVersion>(CV_TRY(Hash::UnmarshalText(text)));
}

Status ProtocolVersion::UnmarshalJSON(const json::Value& value) {
  if (!value.IsNull()) {
    *this = CV_TRY(UnmarshalText(CV_TRY(json::Decode<std::string>(value))));
  }
  return {};
}

ProtocolVersionV0 ProtocolVersion::Parse() const {
  if (VersionType() != 0) {
    return {};
  }

  const auto at = [&](size_t i) {
    return LoadBigEndian<uint32_t>(data() + kNumbersOffset + 4 * i);
  };
  ProtocolVersionV0 version{.Major = at(0), .Minor = at(1), .Patch = at(2), .PreRelease = at(3)};
  std::copy_n(data() + kBuildOffset, version.Build.size(), version.Build.begin());
  return version;
}

std::string ProtocolVersion::String() const {
  if (VersionType() != 0) {
    return "v0.0.0-unknown." + Hex();
  }

  const ProtocolVersionV0 version = Parse();
  std::string text = fmt::format("v{}.{}.{}", version.Major, version.Minor, version.Patch);
  if (version.PreRelease != 0) {
    text += fmt::format("-{}", version.PreRelease);
  }
  // The zeroes that pad a short tag are dropped, so "rc-1" and four zero bytes print as "+rc-1". A
  // tag with other characters is printed as the hex of all eight bytes, padding included.
  if (const ByteView tag = TrimRightZeroes(version.Build); !tag.empty()) {
    text += '+';
    text += IsReadable(tag) ? std::string(AsText(tag)) : hex::Encode(version.Build);
  }
  return text;
}

ProtocolVersionComparison ProtocolVersion::Compare(const ProtocolVersion& other) const {
  using enum ProtocolVersionComparison;
  // This comes first, so two zero versions give `EmptyVersion` and not `Matching`.
  if (IsZero() || other.IsZero()) {
    return EmptyVersion;
  }
  if (VersionType() != other.VersionType()) {
    return DiffVersionType;
  }

  const ProtocolVersionV0 a = Parse();
  const ProtocolVersionV0 b = other.Parse();
  if (a.Build != b.Build) {
    return DiffBuild;
  }
  if (!IsValid(a) || !IsValid(b)) {
    return InvalidVersion;
  }

  constexpr std::array kAhead = {AheadMajor, AheadMinor, AheadPatch, AheadPrerelease};
  constexpr std::array kOutdated = {OutdatedMajor, OutdatedMinor, OutdatedPatch,
                                    OutdatedPrerelease};
  const Numbers ours = RankOf(a);
  const Numbers theirs = RankOf(b);
  // The first number that differs decides, so both tables must keep the order of `NumbersOf`. The
  // result names the field of the ranks, not of the versions: 3.1.0 against 3.1.0-1 compares 3.1
  // with 3.0 and gives `AheadMinor`.
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != theirs[i]) {
      return ours[i] > theirs[i] ? kAhead[i] : kOutdated[i];
    }
  }
  return Matching;
}

}  // namespace cv::chain
