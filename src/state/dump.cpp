/*
 * Walks the account trie leaf by leaf, completes each account with its code and storage, and
 * passes it to a collector. Trie keys are hashes, so addresses and slot keys have to be found
 * again through stored preimages. An account without one is counted and kept or skipped as
 * configured, while a slot without one ends the dump.
 */
#include "state/dump.h"

#include "base/log/logger.h"
#include "codec/rlp/decode.h"
#include "state/database.h"
#include "state/state_db.h"

namespace cv::state {
namespace {

constexpr std::chrono::seconds kProgressInterval(8);

/// For `map_error`: logs the failure that ends the dump, and passes it on.
auto Logged(std::string_view message, std::string_view key = "err") {
  // Captures by copy, since the returned lambda outlives this call's parameters.
  return [=](const Error& error) {
    log::Error(message, key, error);
    return error;
  };
}

Result<chain::Storage> LoadStorage(const StateDB& state, const DumpAccount& account) {
  chain::Storage storage;
  // The empty root stands for no storage, so no trie is opened.
  if (account.Root == chain::EmptyRootHash) {
    return storage;
  }

  const std::shared_ptr<Trie> storage_trie =
      CV_TRY(state.Database()
                 .OpenStorageTrie(state.OriginalRoot(), account.Address.value_or(Address()),
                                  account.Root, nullptr)
                 .map_error(Logged("Failed to load storage trie")));
  trie::Iterator slot(
      CV_TRY(storage_trie->NodeIterator({}).map_error(Logged("Failed to create trie iterator"))));

  while (slot.Next()) {
    // Leaf values are RLP strings: 0x820100 has the content 0x0100.
    const rlp::Piece value =
        CV_TRY(rlp::Split(slot.Value())
                   .map_error(Logged("Failed to decode the value returned by iterator", "error")));
    // The account trie is asked for the slot's preimage too.
    const Bytes key = state.GetTrie().GetKey(slot.Key());
    if (key.empty()) {
      return Errorf("missing preimage of slot {}", BytesToHash(slot.Key()));
    }
    storage.emplace(BytesToHash(key), BytesToHash(value.Content));
  }
  // `Next` also ends the loop on a failure, so without this check storage cut short would pass for
  // complete.
  CV_TRY(slot.Err());
  return storage;
}

/// Completes an account of which only the names are set.
Status LoadAccount(const StateDB& state, const DumpConfig& config, ByteView leaf,
                   DumpAccount& account) {
  const auto stored = CV_TRY(rlp::DecodeBytes<chain::StateAccount>(leaf));
  account.Balance = stored.Balance;
  account.Nonce = stored.Nonce;
  account.Root = stored.Root;
  account.CodeHash = stored.CodeHash;

  // `ContractCode` reports empty code as not found, so asking for the empty hash would fail the
  // dump for an account that merely has no code.
  if (!config.SkipCode && stored.CodeHash != chain::EmptyCodeHash) {
    account.Code = CV_TRY(state.Database().ContractCode(stored.CodeHash),
                          "can't load code hash {:x}", stored.CodeHash);
  }
  if (!config.SkipStorage) {
    account.Storage = CV_TRY(LoadStorage(state, account));
  }
  return {};
}

}  // namespace

Result<Bytes> DumpToCollector(const StateDB& state, DumpCollector& collector,
                              const DumpConfig& config, const Clock& clock) {
  const TimePoint start = clock.Now();
  TimePoint last_progress = start;
  Trie& account_trie = state.GetTrie();
  const Hash root = account_trie.Hash();
  log::Info("Trie dumping started", "root", root);
  collector.OnRoot(root);

  trie::Iterator leaf(
      CV_TRY(account_trie.NodeIterator(config.Start).map_error(Logged("Trie dumping error"))));
  uint64_t dumped = 0;
  uint64_t nameless = 0;
  // `Next` runs before the limit is tested. With `Max` 2 and accounts A, B and C, the loop stops
  // with the iterator on C, whose key is where the next dump starts.
  while (leaf.Next() && (config.Max == 0 || dumped < config.Max)) {
    DumpAccount account{.AddressHash = BytesToHash(leaf.Key())};
    if (const Bytes preimage = account_trie.GetKey(leaf.Key()); !preimage.empty()) {
      account.Address = BytesToAddress(preimage);
    } else {
      ++nameless;
      if (config.OnlyWithAddresses) {
        // Skipped before loading, so such an account does not count towards `Max` and its code or
        // storage cannot fail the dump.
        continue;
      }
    }

    CV_TRY(LoadAccount(state, config, leaf.Value(), account), "failed to dump account {}",
           account.Address ? account.Address->String() : account.AddressHash.String());
    // The account is moved away here and must not be used below.
    collector.OnAccount(std::move(account));
    ++dumped;

    // Checked after each dumped account, but logged only once more than eight seconds have passed
    // since the last report.
    if (const TimePoint now = clock.Now(); now - last_progress > kProgressInterval) {
      log::Info("Trie dumping in progress", "at", leaf.Key(), "accounts", dumped, "elapsed",
                PrettyDuration{now - start});
      last_progress = now;
    }
  }
  CV_TRY(leaf.Err().map_error(Logged("Trie dumping error")));

  if (nameless > 0) {
    log::Warn("Dump incomplete due to missing preimages", "missing", nameless);
  }
  log::Info("Trie dumping complete", "accounts", dumped, "elapsed",
            PrettyDuration{clock.Now() - start});
  // Copied because the iterator ends with this function.
  return CopyBytes(leaf.Key());
}

}  // namespace cv::state
