/*
 * Reads a node through the tree on behalf of one layer and, if asked to, compares its hash with
 * the expected one. A mismatch is counted by the place that gave the node, logged, and returned as
 * an error.
 */
#include "trie/triedb/pathdb/reader.h"

#include "base/log/logger.h"
#include "trie/triedb/pathdb/meters.h"

namespace cv::pathdb {
namespace {

struct SourceInfo {
  std::string_view Name;
  // A pointer to the member lets the table be constexpr, though the meters themselves are made at
  // run time.
  Meters::Meter Meters::* Mismatches;
};

/// In the order of `Source`.
constexpr SourceInfo kSources[] = {
    {"diff", &Meters::DiffFalse},
    {"dirty", &Meters::DirtyFalse},
    {"clean", &Meters::CleanFalse},
    {"disk", &Meters::DiskFalse},
};

Error ReportMismatch(const Hash& owner, ByteView path, const Hash& hash, const FoundNode& found) {
  // The enum value is the index, so the table and `Source` must keep the same order.
  const SourceInfo& source = kSources[static_cast<size_t>(found.Source)];
  (meters.*source.Mismatches)->Mark(1);

  const std::string blob = found.Node.Blob.empty() ? "nil" : hex::Encode(found.Node.Blob);
  log::Error("Unexpected trie node", "location", source.Name, "owner", owner.Hex(), "path", path,
             "expect", hash.Hex(), "got", found.Node.Hash.Hex(), "blob", blob);
  return Errorf("unexpected node: ({:x} [{}]), {:x}!={:x}, loc: {}, depth: {}, blob: {}", owner,
                fmt::format("{}", fmt::join(path, " ")), hash, found.Node.Hash, source.Name,
                found.Depth, blob);
}

}  // namespace

Result<trie::Blob> LayerReader::Node(const Hash& owner, ByteView path, const Hash& hash) const {
  FoundNode found = CV_TRY(tree_.Node(*layer_, owner, path));
  // Without the check, an absent node reaches the caller as an empty blob and no error.
  if (check_hashes_ && found.Node.Hash != hash) {
    return ReportMismatch(owner, path, hash, found);
  }
  return std::move(found.Node.Blob);
}

}  // namespace cv::pathdb
