#pragma once

#include "trie/triedb/pathdb/disk_layer.h"

// The journal carries the layers that are not persisted over a restart; see docs/formats.md.
namespace cv::pathdb {

/// The journal of `head` and of all below it, for a store whose persisted state is `disk_root`.
Result<Bytes> EncodeJournal(const Hash& disk_root, const std::shared_ptr<Layer>& head);

/// Gives the head layer of the stored journal. Fails if that doesn't fit the persisted state.
Result<std::shared_ptr<Layer>> LoadJournal(Backing& backing, int64_t buffer_size);

/// As `LoadJournal`, or else a bare disk layer at the persisted state.
std::shared_ptr<Layer> LoadLayers(Backing& backing, int64_t buffer_size);

}  // namespace cv::pathdb
