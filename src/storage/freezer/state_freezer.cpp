/*
 * Picks the store for state histories, one in memory when no directory is given and otherwise one
 * of files, and gives both the same table list.
 */
#include "storage/freezer/state_freezer.h"

#include "storage/freezer/memory_freezer.h"
#include "storage/freezer/resettable_freezer.h"

namespace cv::storage {
namespace {

constexpr uint32_t kStateHistoryTableSize = 2'000'000'000;

}  // namespace

Result<std::unique_ptr<ResettableAncientStore>> NewStateFreezer(const Path& ancient_dir,
                                                                bool verkle, bool read_only) {
  if (ancient_dir.empty()) {
    return std::make_unique<MemoryFreezer>(read_only, StateFreezerTables);
  }
  // Each kind of trie has its own subdirectory, so the two histories stay apart below one ancient
  // directory.
  return CV_TRY(ResettableFreezer::Open({
      .Directory = ancient_dir / (verkle ? VerkleStateFreezerName : MerkleStateFreezerName),
      .Namespace = "eth/db/state",
      .ReadOnly = read_only,
      .MaxTableSize = kStateHistoryTableSize,
      .Tables = {std::begin(StateFreezerTables), std::end(StateFreezerTables)},
  }));
}

}  // namespace cv::storage
