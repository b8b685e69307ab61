#pragma once

#include <array>
#include <string_view>

#include "base/bytes.h"

// Where each kind of record lives. Other libraries reach the records through the `*_records.h`
// accessors: their readers give "no value" on any failure, and their writers end the process.
namespace cv::storage {

// Keys of a single value.
inline constexpr std::string_view HeadHeaderKey = "LastHeader";
inline constexpr std::string_view HeadBlockKey = "LastBlock";
inline constexpr std::string_view HeadFastBlockKey = "LastFast";
inline constexpr std::string_view PersistentStateIDKey = "LastStateID";
inline constexpr std::string_view SnapshotDisabledKey = "SnapshotDisabled";
inline constexpr std::string_view SnapshotRootKey = "SnapshotRoot";
inline constexpr std::string_view SnapshotJournalKey = "SnapshotJournal";
inline constexpr std::string_view SnapshotGeneratorKey = "SnapshotGenerator";
inline constexpr std::string_view SnapshotRecoveryKey = "SnapshotRecovery";
inline constexpr std::string_view TrieJournalKey = "TrieJournal";
inline constexpr std::string_view SnapSyncStatusFlagKey = "SnapSyncStatus";

// Prefixes, and what follows them in a key. A hash-keyed trie node has none.
inline constexpr std::string_view HeaderPrefix = "h";                   // number, hash
inline constexpr std::string_view HeaderNumberPrefix = "H";             // hash
inline constexpr std::string_view BlockBodyPrefix = "b";                // number, hash
inline constexpr std::string_view BlockReceiptsPrefix = "r";            // number, hash
inline constexpr std::string_view SnapshotAccountPrefix = "a";          // account hash
inline constexpr std::string_view SnapshotStoragePrefix = "o";          // account hash, slot hash
inline constexpr std::string_view CodePrefix = "c";                     // code hash
inline constexpr std::string_view TrieNodeAccountPrefix = "A";          // path
inline constexpr std::string_view TrieNodeStoragePrefix = "O";          // account hash, path
inline constexpr std::string_view StateIDPrefix = "L";                  // state root
inline constexpr std::string_view VerklePrefix = "v";                   // any other key
inline constexpr std::string_view VerkleSlotPrefix = "V";               // address, slot key
inline constexpr std::string_view PreimagePrefix = "secure-key-";       // hash
inline constexpr std::string_view ConfigPrefix = "ethereum-config-";    // genesis hash
inline constexpr std::string_view GenesisPrefix = "ethereum-genesis-";  // genesis hash

inline constexpr std::string_view HeaderTDSuffix = "t";    // after a header's key
inline constexpr std::string_view HeaderHashSuffix = "n";  // after `HeaderPrefix` and a number

template <class... Parts>
Bytes MakeKey(std::string_view prefix, const Parts&... parts) {
  return Concat(AsBytes(prefix), parts...);
}

/// How block numbers and state ids are written, in keys and in values.
inline std::array<uint8_t, 8> EncodeNumber(uint64_t number) {
  std::array<uint8_t, 8> bytes{};
  StoreBigEndian(bytes.data(), number);
  return bytes;
}

}  // namespace cv::storage
