#pragma once

#include "state/database.h"

namespace cv::state {

/// Opens `trie::VerkleTrie`s, for a `Database` over verkle tries.
const VerkleTries& VerkleTrieOpener();

}  // namespace cv::state
