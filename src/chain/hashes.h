#pragma once

#include "base/hash.h"

// The hashes of empty things.
namespace cv::chain {

/// The root of a Merkle-Patricia trie without entries.
inline constexpr Hash EmptyRootHash =
    HexToHash("56e81f171bcc55a6ff8345e692c0f86e5b48e01b996cadc001622fb5e363b421");
inline constexpr Hash EmptyTxsHash = EmptyRootHash;
inline constexpr Hash EmptyReceiptsHash = EmptyRootHash;
inline constexpr Hash EmptyWithdrawalsHash = EmptyRootHash;
inline constexpr Hash EmptyRequestsHash = EmptyRootHash;

inline constexpr Hash EmptyUncleHash =
    HexToHash("1dcc4de8dec75d7aab85b567b6ccd41ad312451b948a7413f0a142fd40d49347");
inline constexpr Hash EmptyCodeHash =
    HexToHash("c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
inline constexpr Hash EmptyVerkleHash;

/// `root` itself, except that the zero hash is logged as a mistake and taken for the empty trie.
Hash TrieRootHash(const Hash& root);

}  // namespace cv::chain
