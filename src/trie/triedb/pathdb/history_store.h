#pragma once

#include "storage/ancient.h"
#include "storage/key_value.h"
#include "trie/triedb/pathdb/diff_layer.h"
#include "trie/triedb/pathdb/history.h"

// Histories in an ancient store. Each goes by the id of the state that it led to.
namespace cv::pathdb {

Status WriteHistory(storage::AncientWriter& histories, const DiffLayer& layer);
Result<History> ReadHistory(const storage::AncientReader& histories, uint64_t id);

/// Shows `check` the metadata of `count` histories in order, up to its first failure.
Status CheckHistories(const storage::AncientReader& histories, uint64_t first_id, uint64_t count,
                      const std::function<Status(const HistoryMeta&)>& check);

// These drop the histories above `head`, or up to `tail`, and the ids of their states in `disk`.
// They give the number of histories dropped.
Result<uint64_t> TruncateFromHead(storage::KeyValueStore& disk, storage::AncientStore& histories,
                                  uint64_t head);
Result<uint64_t> TruncateFromTail(storage::KeyValueStore& disk, storage::AncientStore& histories,
                                  uint64_t tail);

}  // namespace cv::pathdb
