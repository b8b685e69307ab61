/*
 * Builds tar archives in memory from entries taken as they are, and compresses text with gzip.
 */
#include "support/tar.h"

#include <numeric>

#include "base/gzip.h"

namespace cv::test {
namespace {

constexpr size_t kBlockSize = 512;

std::string HeaderOf(const TarEntry& entry) {
  std::string header(kBlockSize, '\0');
  const auto put = [&](size_t offset, std::string_view text) {
    header.replace(offset, text.size(), text);
  };
  put(0, entry.Name);
  put(100, "0000644");
  put(124, fmt::format("{:012o}", entry.ClaimedSize.value_or(entry.Content.size())));
  // The checksum counts its own field as eight spaces, so they go in before the sum is taken.
  put(148, "        ");
  put(156, {&entry.Type, 1});
  put(157, entry.Target);
  put(257, "ustar");
  put(263, "00");

  const ByteView bytes = AsBytes(header);
  put(148, fmt::format("{:07o}", std::accumulate(bytes.begin(), bytes.end(), 0)));
  return header;
}

}  // namespace

std::string Tar(const std::vector<TarEntry>& entries) {
  std::string archive;
  for (const TarEntry& entry : entries) {
    archive += HeaderOf(entry) + entry.Content;
    // Rounds up to whole blocks: 513 bytes become 1024, while 512 stay.
    archive.resize((archive.size() + kBlockSize - 1) / kBlockSize * kBlockSize);
  }
  // Two zero blocks mark the archive's end.
  return archive.append(2 * kBlockSize, '\0');
}

std::string Gzip(std::string_view content) {
  return std::string(AsText(gzip::Compress(AsBytes(content))));
}

}  // namespace cv::test
