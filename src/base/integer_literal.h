#pragma once

#include <optional>
#include <string_view>

#include "base/big_int.h"

namespace cv {

/// Whether single underscores may stand between digits, and between a prefix and its digits.
enum class Underscores : uint8_t { kRefused, kAllowed };

/// Reads an optional sign, and then digits in the base that their prefix names, in either case:
/// "0x" for 16, "0b" for 2, "0o" or just "0" for 8, and none for 10.
std::optional<BigInt> ParseIntegerLiteral(std::string_view text,
                                          Underscores underscores = Underscores::kRefused);

}  // namespace cv
