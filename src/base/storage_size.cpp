/*
 * Formats a byte count with two decimals and a binary unit.
 */
#include "base/storage_size.h"

#include <fmt/format.h>

namespace cv {
namespace {

std::string Scaled(double size, std::string_view gap) {
  constexpr std::string_view kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  // The comparison is strict: 1024 gives "1024.00 B" and 1536 gives "1.50 KiB". Beyond TiB the
  // number just grows.
  for (; size > 1024 && unit + 1 < std::size(kUnits); ++unit) {
    size /= 1024;
  }
  return fmt::format("{:.2f}{}{}", size, gap, kUnits[unit]);
}

}  // namespace

std::string StorageSize::String() const { return Scaled(Bytes, " "); }
std::string StorageSize::TerminalString() const { return Scaled(Bytes, ""); }

}  // namespace cv
