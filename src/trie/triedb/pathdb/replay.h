#pragma once

#include "trie/node_database.h"
#include "trie/triedb/pathdb/history.h"
#include "trie/triedb/pathdb/nodes.h"

namespace cv::pathdb {

/// Writes the overwritten values of `history` back into the tries of the state that it led to,
/// checks that they come out at the parent state, and gives the nodes that change.
Result<Nodes> ReplayBackwards(const trie::NodeDatabase& db, const History& history);

}  // namespace cv::pathdb
