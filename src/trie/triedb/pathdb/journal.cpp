/*
 * Turns a chain of layers into one RLP byte string and rebuilds the chain from it. The stream
 * holds a version and the persisted root, then the disk layer with its buffered nodes, then the
 * diff layers from the bottom up. Since a diff layer names no parent, its position is what links
 * it: loading stacks each one on the layer read just before. The write and load functions mirror
 * one another, so a change to the order or the fields of one needs the same change in the other,
 * and a new version. Any loading error rejects the whole journal, upon which LoadLayers falls back
 * to the persisted state.
 */
#include "trie/triedb/pathdb/journal.h"

#include "base/keccak.h"
#include "base/log/logger.h"
#include "base/record.h"
#include "chain/hashes.h"
#include "codec/rlp/decode.h"
#include "storage/state_records.h"
#include "trie/triedb/pathdb/errors.h"

namespace cv::pathdb {
namespace {

constexpr uint64_t kVersion = 1;
// Still readable, but never written. It differs from the current version just in how the storages
// of a diff layer are laid out.
constexpr uint64_t kLegacyVersion = 0;

// The node's hash is left out, as LoadNodes can compute it from the blob.
struct JournalNode {
  std::string Path;
  Bytes Blob;
};

CV_RECORD(JournalNode, CV_FIELD(Path), CV_FIELD(Blob));

struct JournalNodes {
  Hash Owner;
  std::vector<JournalNode> Nodes;
};

CV_RECORD(JournalNodes, CV_FIELD(Owner), CV_FIELD(Nodes));

// The two lists run in parallel: the account at an index belongs to the address at the same index.
struct JournalAccounts {
  std::vector<Address> Addresses;
  std::vector<Bytes> Accounts;
};

CV_RECORD(JournalAccounts, CV_FIELD(Addresses), CV_FIELD(Accounts));

// The slots of one account, with `Hashes` and `Slots` in parallel.
struct JournalStorage {
  Address Account;
  std::vector<Hash> Hashes;
  std::vector<Bytes> Slots;
};

CV_RECORD(JournalStorage, CV_FIELD(Account), CV_FIELD(Hashes), CV_FIELD(Slots));

struct JournalStorageV0 : JournalStorage {
  bool Incomplete = false;
};

// The flag comes ahead of the inherited fields in the old layout, so this order must stay as it
// is.
CV_RECORD(JournalStorageV0, CV_FIELD(Incomplete), CV_GROUP(JournalStorage));

/// Splits a map into its keys and, in the same order, its values.
template <class Key>
void Unzip(const absl::flat_hash_map<Key, Bytes>& map, std::vector<Key>& keys,
           std::vector<Bytes>& values) {
  // One pass fills both lists, which keeps them aligned. The order itself is arbitrary for this
  // kind of map, so equal states may give different journal bytes.
  for (const auto& [key, value] : map) {
    keys.push_back(key);
    values.push_back(value);
  }
}

// The inverse of Unzip. Two keys with one value fail, since the loop would read past the values;
// surplus values are ignored. For a repeated key the last value stays.
template <class Key>
Result<absl::flat_hash_map<Key, Bytes>> Zip(const std::vector<Key>& keys,
                                            std::vector<Bytes> values) {
  if (values.size() < keys.size()) {
    return Errorf("{} values for {} keys", values.size(), keys.size());
  }
  absl::flat_hash_map<Key, Bytes> map;
  for (size_t i = 0; i < keys.size(); ++i) {
    map[keys[i]] = std::move(values[i]);
  }
  return map;
}

Status WriteNodes(rlp::EncoderBuffer& out, const Nodes& nodes) {
  std::vector<JournalNodes> records;
  for (const auto& [owner, subset] : nodes) {
    JournalNodes& record = records.emplace_back(JournalNodes{.Owner = owner});
    for (const auto& [path, node] : subset) {
      record.Nodes.push_back({path, CopyBytes(node.Blob)});
    }
  }
  return rlp::Encode(out, records);
}

// Without states, two empty lists are still written, because the reader expects both in every diff
// layer.
Status WriteStates(rlp::EncoderBuffer& out, const trie::StateSet* states) {
  JournalAccounts accounts;
  std::vector<JournalStorage> storages;
  if (states != nullptr) {
    Unzip(states->Accounts, accounts.Addresses, accounts.Accounts);
    for (const auto& [address, slots] : states->Storages) {
      JournalStorage& storage = storages.emplace_back(JournalStorage{.Account = address});
      Unzip(slots, storage.Hashes, storage.Slots);
    }
  }
  CV_TRY(rlp::Encode(out, accounts));
  return rlp::Encode(out, storages);
}

// Covers just the nodes in the layer's buffer, as the rest of its state is already in the store.
// The state id is written so that loading can tell how far the buffer is ahead of the store.
Status WriteDiskLayer(rlp::EncoderBuffer& out, const DiskLayer& layer) {
  const Nodes& nodes = CV_TRY(layer.Buffer())->Nodes();
  out.WriteBytes(layer.Root());
  out.WriteUint64(layer.StateID());
  CV_TRY(WriteNodes(out, nodes));

  log::Debug("Journaled pathdb disk layer", "root", layer.Root(), "nodes", nodes.size());
  return {};
}

Status WriteDiffLayer(rlp::EncoderBuffer& out, const DiffLayer& layer) {
  out.WriteBytes(layer.Root());
  out.WriteUint64(layer.Block());
  CV_TRY(WriteNodes(out, layer.Nodes()));
  CV_TRY(WriteStates(out, layer.States()));

  log::Debug("Journaled pathdb diff layer", "root", layer.Root(), "parent", layer.Parent()->Root(),
             "id", layer.StateID(), "block", layer.Block(), "nodes", layer.Nodes().size());
  return {};
}

Result<Nodes> LoadNodes(rlp::Stream& in) {
  Nodes nodes;
  for (const JournalNodes& record : CV_TRY(rlp::Decode<std::vector<JournalNodes>>(in))) {
    trie::NodesByPath& subset = nodes[record.Owner];
    for (const auto& [path, blob] : record.Nodes) {
      // An empty blob becomes a default node instead of one that carries the hash of empty bytes.
      subset[path] = blob.empty() ? trie::Node() : trie::Node{Keccak256(blob), trie::Blob(blob)};
    }
  }
  return nodes;
}

Result<std::vector<JournalStorage>> LoadLegacyStorages(rlp::Stream& in) {
  log::Warn("loading legacy v0 journal");
  std::vector<JournalStorageV0> records =
      CV_TRY(rlp::Decode<std::vector<JournalStorageV0>>(in), "load diff storages");

  std::vector<JournalStorage> storages;
  for (JournalStorageV0& record : records) {
    // One incomplete record is enough to fail, and with it the load of the entire journal, because
    // the missing slots can't be told from the data.
    if (record.Incomplete) {
      log::Warn(
          "legacy v0 diff layer shows incomplete storage-diff write, cannot recover this, have to "
          "drop journal");
      return Errorf("legacy v0 diff layer with incomplete storage-diff: {}", ErrUnexpectedVersion);
    }
    // Keeps just the base part of the record, so the flag is gone and the callers see the same
    // type for both versions.
    storages.push_back(std::move(record));
  }
  return storages;
}

Result<std::vector<JournalStorage>> LoadStorages(rlp::Stream& in, uint64_t version) {
  if (version == kLegacyVersion) {
    return LoadLegacyStorages(in);
  }
  return rlp::Decode<std::vector<JournalStorage>>(in).map_error(Wrap("load diff storages"));
}

// Accounts come first and storages second, as WriteStates put them. Only the storages depend on
// the version.
Result<trie::StateSet> LoadStates(rlp::Stream& in, uint64_t version) {
  trie::StateSet states;
  JournalAccounts accounts = CV_TRY(rlp::Decode<JournalAccounts>(in), "load diff accounts");
  states.Accounts =
      CV_TRY(Zip(accounts.Addresses, std::move(accounts.Accounts)), "load diff accounts");

  for (JournalStorage& storage : CV_TRY(LoadStorages(in, version))) {
    states.Storages[storage.Account] =
        CV_TRY(Zip(storage.Hashes, std::move(storage.Slots)), "load diff storages");
  }
  return states;
}

/// Gives the version.
Result<uint64_t> LoadHeader(rlp::Stream& in, const Hash& disk_root) {
  const Result<uint64_t> version = in.Uint64();
  if (!version) {
    return ErrMissVersion;
  }
  if (*version != kVersion && *version != kLegacyVersion) {
    return Errorf("{} want {} got {}", ErrUnexpectedVersion, kVersion, *version);
  }

  const Result<Hash> root = rlp::Decode<Hash>(in);
  if (!root) {
    return ErrMissDiskRoot;
  }
  // The journal's layers build on the persisted state that it was written for. Over any other
  // state its nodes would not fit what is on disk.
  if (*root != disk_root) {
    return Errorf("{} want {:x} got {:x}", ErrUnmatchedJournal, *root, disk_root);
  }
  return *version;
}

Result<std::shared_ptr<Layer>> LoadDiskLayer(rlp::Stream& in, Backing& backing,
                                             int64_t buffer_size) {
  const Hash root = CV_TRY(rlp::Decode<Hash>(in), "load disk root");
  const uint64_t id = CV_TRY(rlp::Decode<uint64_t>(in), "load state id");
  const uint64_t stored = backing.Store.StateID();
  // The buffer holds the transitions between the store and this layer: with 100 stored and an id
  // of 130 it stands for 30. A stored id above the journaled one has to be refused first, as the
  // unsigned difference would wrap.
  if (stored > id) {
    return Errorf("invalid state id: stored {} resolved {}", stored, id);
  }

  NodeBuffer buffer(buffer_size, CV_TRY(LoadNodes(in), "load disk nodes"), id - stored);
  return std::make_shared<DiskLayer>(root, id, backing, std::move(buffer));
}

Result<std::shared_ptr<Layer>> LoadDiffLayer(rlp::Stream& in, const std::shared_ptr<Layer>& parent,
                                             uint64_t version) {
  const Hash root = CV_TRY(rlp::Decode<Hash>(in), "load diff root");
  const uint64_t block = CV_TRY(rlp::Decode<uint64_t>(in), "load block number");
  Nodes nodes = CV_TRY(LoadNodes(in), "load diff nodes");
  auto states = std::make_shared<trie::StateSet>(CV_TRY(LoadStates(in, version)));
  return std::make_shared<DiffLayer>(parent, root, block, std::move(nodes), std::move(states));
}

}  // namespace

// `disk_root` can differ from the root of the disk layer, whose buffer may be ahead of the store.
// That is why both roots are in the journal.
Result<Bytes> EncodeJournal(const Hash& disk_root, const std::shared_ptr<Layer>& head) {
  rlp::EncoderBuffer out;
  out.WriteUint64(kVersion);
  out.WriteBytes(disk_root);
  CV_TRY(WriteDiskLayer(out, *BaseOf(head)));
  for (const std::shared_ptr<DiffLayer>& layer : DiffsUpTo(head)) {
    CV_TRY(WriteDiffLayer(out, *layer));
  }
  return out.ToBytes();
}

Result<std::shared_ptr<Layer>> LoadJournal(Backing& backing, int64_t buffer_size) {
  const Bytes journal = storage::ReadTrieJournal(backing.Store.Disk());
  if (journal.empty()) {
    return ErrMissJournal;
  }

  rlp::Stream in(journal);
  const Hash disk_root = backing.Store.Root();
  const uint64_t version = CV_TRY(LoadHeader(in, disk_root));
  std::shared_ptr<Layer> head = CV_TRY(LoadDiskLayer(in, backing, buffer_size));
  // There is no count of diff layers; they run to the end of the input. A journal that ends after
  // the disk layer gives that layer as the head.
  while (!in.AtEnd()) {
    head = CV_TRY(LoadDiffLayer(in, head, version));
  }

  log::Debug("Loaded layer journal", "diskroot", disk_root, "diffhead", head->Root());
  return head;
}

// Never fails: whatever is wrong with the journal, the result is a disk layer with an empty buffer
// at the store's own root and id. The layers that were only in the journal are then lost.
std::shared_ptr<Layer> LoadLayers(Backing& backing, int64_t buffer_size) {
  const Result<std::shared_ptr<Layer>> head = LoadJournal(backing, buffer_size);
  if (head) {
    return *head;
  }

  const Hash root = backing.Store.Root();
  // An empty state without a journal is what a new store looks like, so that case passes without a
  // message.
  if (root != chain::EmptyRootHash || !head.Is(ErrMissJournal)) {
    log::Info("Failed to load journal, discard it", "err", head);
  }
  return std::make_shared<DiskLayer>(root, backing.Store.StateID(), backing,
                                     NodeBuffer(buffer_size));
}

}  // namespace cv::pathdb
