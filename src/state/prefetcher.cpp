/*
 * Sorts requests for trie nodes to one subfetcher per trie, made at the first request for it.
 * `Prefetch` feeds them until `Terminate`; after that the tries are handed out, the keys that
 * proved useful are noted, and `Report` marks the meters. Requests and lookups by ID go through
 * `Resolve`, so that under verkle they all meet in a single subfetcher.
 */
#include "state/prefetcher.h"

#include <ranges>

#include "base/keccak.h"
#include "base/log/logger.h"
#include "base/metrics/registry.h"
#include "state/database.h"

namespace cv::state {
namespace {

using Usage = Subfetcher::Usage;

constexpr std::string_view kMissMeter = "deliverymiss";
// For the account trie, the first of these ends up as "trie/prefetch/<name>/account/load/read".
constexpr std::pair<size_t Usage::*, std::string_view> kUsageMeters[] = {
    {&Usage::LoadedForRead, "load/read"}, {&Usage::LoadedForWrite, "load/write"},
    {&Usage::DupsRead, "dup/read"},       {&Usage::DupsWrite, "dup/write"},
    {&Usage::DupsCross, "dup/cross"},     {&Usage::Wasted, "waste"},
};

/// Registers the meter if it is new.
void Mark(const std::string& prefix, std::string_view name, size_t count) {
  metrics::GetOrRegisterMeter(prefix + std::string(name))->Mark(static_cast<int64_t>(count));
}

void MarkUsage(const std::string& prefix, const Usage& usage) {
  for (const auto& [count, name] : kUsageMeters) {
    Mark(prefix, name, usage.*count);
  }
}

}  // namespace

TriePrefetcher::TriePrefetcher(Database& database, const Hash& root, std::string_view name,
                               bool no_reads)
    : database_(database),
      root_(root),
      meter_prefix_(fmt::format("trie/prefetch/{}/", name)),
      no_reads_(no_reads) {
  // Marking by zero registers the meters before there is anything to count.
  Mark(meter_prefix_, kMissMeter, 0);
  MarkUsage(meter_prefix_ + "account/", {});
  MarkUsage(meter_prefix_ + "storage/", {});
}

Status TriePrefetcher::Prefetch(const ID& id, std::vector<Bytes> keys, bool read) {
  // This comes before the check for termination, so a read that is not wanted gives no error even
  // then.
  if (read && no_reads_) {
    return {};
  }
  if (terminated_) {
    return ErrTerminated;
  }

  // Holds its own copy of `id`, so it may be called after `Prefetch` has returned.
  const auto open = [this, id] { return Open(Resolve(id)); };
  Subfetcher& fetcher =
      fetchers_.try_emplace(Resolve(id), open, id.Owner.value_or(Address())).first->second;
  return fetcher.Schedule(std::move(keys), read);
}

void TriePrefetcher::Terminate(bool async) {
  // Only the first call can wait: after `Terminate(true)`, `Terminate(false)` returns at once.
  if (!std::exchange(terminated_, true) && !async) {
    std::ranges::for_each(fetchers_ | std::views::values, &Subfetcher::Wait);
  }
}

std::shared_ptr<Trie> TriePrefetcher::Trie(const ID& id) {
  if (const auto found = fetchers_.find(Resolve(id)); found != fetchers_.end()) {
    return found->second.Trie();
  }
  log::Error("Prefetcher missed to load trie", "owner", id.Owner ? Keccak256(*id.Owner) : Hash(),
             "root", id.Root);
  Mark(meter_prefix_, kMissMeter, 1);
  return nullptr;
}

void TriePrefetcher::Used(const ID& id, std::span<const Bytes> keys) {
  if (const auto found = fetchers_.find(Resolve(id)); found != fetchers_.end()) {
    found->second.Used(keys);
  }
}

void TriePrefetcher::ForEachTrie(const std::function<void(const state::Trie&)>& visit) {
  for (Subfetcher& fetcher : fetchers_ | std::views::values) {
    if (const std::shared_ptr<state::Trie> trie = fetcher.Trie()) {
      visit(*trie);
    }
  }
}

void TriePrefetcher::Report() {
  if (!metrics::Enabled()) {
    return;
  }
  for (auto& [id, fetcher] : fetchers_) {
    // Under verkle no resolved ID has an owner, so all usage counts as "account/".
    MarkUsage(meter_prefix_ + (id.Owner ? "storage/" : "account/"), fetcher.GetUsage());
  }
}

TriePrefetcher::ID TriePrefetcher::Resolve(const ID& id) const {
  // Dropping the owner and putting in the root of the state makes the IDs of all accounts and
  // storages equal.
  return database_.TrieDB().IsVerkle() ? ID{.Root = root_} : id;
}

std::shared_ptr<Trie> TriePrefetcher::Open(const ID& id) const {
  Result<std::shared_ptr<state::Trie>> opened =
      id.Owner ? database_.OpenStorageTrie(root_, *id.Owner, id.Root, nullptr)
               : database_.OpenTrie(root_);
  if (!opened) {
    const char* kind = id.Owner ? "storage" : database_.TrieDB().IsVerkle() ? "verkle" : "account";
    log::Warn(fmt::format("Trie prefetcher failed opening {} trie", kind), "root", id.Root, "err",
              opened.error());
  }
  // A failure is only logged here, and the null stands for it from then on.
  return opened.value_or(nullptr);
}

}  // namespace cv::state
