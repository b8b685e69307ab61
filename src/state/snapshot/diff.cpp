/*
 * Looks up what a diff wrote, and folds a later diff into an earlier one so that the result acts
 * like both in turn.
 */
#include "state/snapshot/diff.h"

namespace cv::snapshot {
namespace {

template <class Map>
const typename Map::mapped_type* Find(const Map& map, const Hash& key) {
  const auto found = map.find(key);
  return found != map.end() ? &found->second : nullptr;
}

}  // namespace

const Bytes* Diff::Written(const Key& key) const {
  if (!key.Slot) {
    return Find(Accounts, key.Account);
  }
  const Values* slots = Find(Storage, key.Account);
  return slots != nullptr ? Find(*slots, *key.Slot) : nullptr;
}

void Diff::Merge(const Diff& later) {
  // Erasing must come before the later writes are copied, or an account destroyed and then
  // recreated would lose its new values.
  for (const Hash& account : later.Destructs) {
    Destructs.insert(account);
    Accounts.erase(account);
    Storage.erase(account);
  }
  later.ForEachWritten([&](const Key& key, const Bytes& value) {
    (key.Slot ? Storage[key.Account][*key.Slot] : Accounts[key.Account]) = value;
  });
}

}  // namespace cv::snapshot
