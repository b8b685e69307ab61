/*
 * Turns a state history into flat byte streams and back. Accounts and slots each get an index of
 * fixed-size entries and a stream of values, which the entries address by length and offset; an
 * account's entry also names its run of slots in the shared storage index. Encoding sorts by key
 * and packs values without holes, and decoding relies on that to reject gaps and disorder.
 */
#include "trie/triedb/pathdb/history.h"

namespace cv::pathdb {
namespace {

constexpr uint8_t kVersion = 0;
// The version, two hashes and the block: 1 + 64 + 8 = 73 bytes.
constexpr size_t kMetaSize = 1 + 2 * HashLength + 8;
// Address, value length, value offset, first slot and slot count: 20 + 1 + 4 + 4 + 4 = 33 bytes.
constexpr size_t kAccountEntrySize = AddressLength + 1 + 4 + 4 + 4;
// Slot hash, value length and value offset: 32 + 1 + 4 = 37 bytes.
constexpr size_t kSlotEntrySize = HashLength + 1 + 4;

/// Takes fields from the front of bytes that are known to hold them.
class Fields {
 public:
  explicit Fields(ByteView bytes) : rest_(bytes) {}

  template <class T>
  T Take() {
    // The size of `T` is the width of the field, so the types that callers ask for, in their
    // order, spell out the layout.
    const ByteView field = rest_.first(sizeof(T));
    rest_ = rest_.subspan(sizeof(T));
    if constexpr (std::unsigned_integral<T>) {
      return LoadBigEndian<T>(field.data());
    } else {
      return BytesTo<T>(field);
    }
  }

 private:
  ByteView rest_;
};

// The pointers lead into `map`, which must outlive them unchanged.
template <class Map>
std::vector<const typename Map::value_type*> SortedEntries(const Map& map) {
  std::vector<const typename Map::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) {
    entries.push_back(&entry);
  }
  std::ranges::sort(entries, [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

/// Appends `value` to `data`, and its key, length and offset to `index`.
Status AppendValue(Bytes& index, Bytes& data, ByteView key, ByteView value) {
  // The length is stored in a single byte.
  if (value.size() > UINT8_MAX) {
    return Errorf("state history value is too large, len: {}", value.size());
  }
  // Offsets take 32 bits. Slot positions do too, and bounding the index in bytes bounds them as
  // well.
  if (std::max(data.size() + value.size(), index.size()) > UINT32_MAX) {
    return Error("state history is too large");
  }

  Append(index, key);
  index.push_back(static_cast<uint8_t>(value.size()));
  // Must be taken before the value is appended, while the size is still the value's start.
  AppendBigEndian(index, static_cast<uint32_t>(data.size()));
  Append(data, value);
  return {};
}

/// Hands out the values of a data stream, which must be asked for back to back.
class ValueReader {
 public:
  ValueReader(ByteView data, std::string_view gapped, std::string_view corrupted)
      : data_(data), gapped_(gapped), corrupted_(corrupted) {}

  /// The value whose length and offset come next in `entry`.
  Result<Bytes> Read(Fields& entry) {
    const size_t length = entry.Take<uint8_t>();
    // Values of 3 and 5 bytes have the offsets 0 and 3, and the next must say 8.
    if (entry.Take<uint32_t>() != end_) {
      return Error(std::string(gapped_));
    }
    if (end_ + length > data_.size()) {
      return Error(std::string(corrupted_));
    }
    return CopyBytes(data_.subspan(std::exchange(end_, end_ + length), length));
  }

 private:
  ByteView data_;
  std::string_view gapped_;
  std::string_view corrupted_;
  size_t end_ = 0;
};

/// Hands out the slots of one account after another.
class SlotReader {
 public:
  explicit SlotReader(const EncodedStates& encoded)
      : index_(encoded.StorageIndex),
        values_(encoded.StorageData, "storage data buffer is gapped",
                "storage data buffer is corrupted") {}

  Result<trie::StateSet::Slots> Read(uint64_t first, uint64_t count) {
    // Runs must join up: after an account with slots 0 and 1, the next one with storage must start
    // at 2.
    if (first != next_) {
      return Error("storage index buffer is gapped");
    }

    trie::StateSet::Slots slots;
    // `previous` starts afresh with each call, as the order holds within one account only.
    for (Hash previous; next_ < first + count; ++next_) {
      if ((next_ + 1) * kSlotEntrySize > index_.size()) {
        return Error("storage index buffer is corrupted");
      }
      Fields entry(index_.subspan(next_ * kSlotEntrySize));
      const auto hash = entry.Take<Hash>();
      if (hash <= std::exchange(previous, hash)) {
        return Error("storage slot is not in order");
      }
      slots[hash] = CV_TRY(values_.Read(entry));
    }
    return slots;
  }

 private:
  ByteView index_;
  ValueReader values_;
  uint64_t next_ = 0;
};

}  // namespace

Bytes HistoryMeta::Encode() const {
  Bytes encoded = Concat(std::array{kVersion}, Parent, Root);
  AppendBigEndian(encoded, Block);
  return encoded;
}

Result<HistoryMeta> HistoryMeta::Decode(ByteView encoded) {
  if (encoded.empty()) {
    return Error("no version tag");
  }
  // Checked ahead of the size, which is fixed for this version alone.
  if (encoded.front() != kVersion) {
    return Errorf("unknown version {}", encoded.front());
  }
  if (encoded.size() != kMetaSize) {
    return Errorf("invalid state history meta, len: {}", encoded.size());
  }

  Fields fields(encoded.subspan(1));
  // The braces matter: they evaluate the calls from left to right, as parentheses would not.
  return HistoryMeta{fields.Take<Hash>(), fields.Take<Hash>(), fields.Take<uint64_t>()};
}

Result<EncodedStates> EncodeStates(const trie::StateSet& states) {
  EncodedStates out;
  for (const auto* account : SortedEntries(states.Accounts)) {
    size_t first_slot = 0;
    size_t slot_count = 0;
    if (const auto slots = states.Storages.find(account->first); slots != states.Storages.end()) {
      // The position of the account's first slot: 74 bytes already in the index make it 74 / 37 =
      // 2.
      first_slot = out.StorageIndex.size() / kSlotEntrySize;
      slot_count = slots->second.size();
      for (const auto* slot : SortedEntries(slots->second)) {
        CV_TRY(AppendValue(out.StorageIndex, out.StorageData, slot->first, slot->second));
      }
    }

    CV_TRY(AppendValue(out.AccountIndex, out.AccountData, account->first, account->second));
    // These two fields complete the entry that AppendValue() began, so nothing may come between
    // them.
    AppendBigEndian(out.AccountIndex, static_cast<uint32_t>(first_slot));
    AppendBigEndian(out.AccountIndex, static_cast<uint32_t>(slot_count));
  }
  return out;
}

Result<trie::StateSet> DecodeStates(const EncodedStates& encoded) {
  const ByteView index = encoded.AccountIndex;
  // A history without accounts is refused too, not just a broken entry.
  if (index.empty() || index.size() % kAccountEntrySize != 0) {
    return Errorf("invalid account index, len: {}", index.size());
  }
  if (encoded.StorageIndex.size() % kSlotEntrySize != 0) {
    return Errorf("invalid storage index, len: {}", encoded.StorageIndex.size());
  }

  trie::StateSet states;
  ValueReader accounts(encoded.AccountData, "account data buffer is gaped",
                       "account data buffer is corrupted");
  SlotReader slots(encoded);
  Address previous;
  for (size_t position = 0; position < index.size(); position += kAccountEntrySize) {
    Fields entry(index.subspan(position));
    const auto address = entry.Take<Address>();
    // The first address has no predecessor, so it is exempt.
    if (position > 0 && address <= previous) {
      return Error("account is not in order");
    }
    previous = address;
    states.Accounts[address] = CV_TRY(accounts.Read(entry));

    const auto first_slot = entry.Take<uint32_t>();
    // At a count of zero the first slot is ignored, and the account gets no entry in `Storages`.
    if (const auto slot_count = entry.Take<uint32_t>(); slot_count > 0) {
      states.Storages[address] = CV_TRY(slots.Read(first_slot, slot_count));
    }
  }
  return states;
}

}  // namespace cv::pathdb
