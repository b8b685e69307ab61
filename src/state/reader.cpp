/*
 * Reads accounts and slots of one committed state from its tries, and chains readers so that one
 * can stand in for another. `TrieReader` looks up the account first, because that holds the root
 * of its storage trie, and keeps both for later reads. `MultiReader` asks its readers in order and
 * goes on to the next only after a failure.
 */
#include "state/reader.h"

#include "state/database.h"

namespace cv::state {
namespace {

using OptionalAccount = std::optional<chain::StateAccount>;

class TrieReader final : public Reader {
 public:
  TrieReader(const Hash& root, Database& database, std::shared_ptr<Trie> account_trie)
      : root_(root), database_(database), account_trie_(std::move(account_trie)) {}

  Result<OptionalAccount> Account(const Address& address) override {
    return CV_TRY(Find(address))->Account;
  }

  Result<Hash> Storage(const Address& address, const Hash& key) override {
    // The map moves its entries when it grows, so this reference holds only until the next account
    // is added.
    Entry& entry = *CV_TRY(Find(address));
    if (!entry.StorageTrie) {
      // An absent account is treated as one with empty storage, not as a failure.
      const Hash root = entry.Account ? entry.Account->Root : chain::EmptyRootHash;
      entry.StorageTrie = CV_TRY(database_.OpenStorageTrie(root_, address, root, account_trie_));
    }
    return entry.StorageTrie->GetStorage(address, key);
  }

  std::unique_ptr<Reader> Copy() const override {
    // The copy has its own account trie and starts with no remembered entries, so the two share no
    // cache.
    return std::make_unique<TrieReader>(root_, database_, account_trie_->Copy());
  }

 private:
  struct Entry {
    OptionalAccount Account;
    std::shared_ptr<Trie> StorageTrie;
  };

  /// Absence is remembered too: every call to a precompile asks for an account that isn't there.
  Result<Entry*> Find(const Address& address) {
    if (const auto known = entries_.find(address); known != entries_.end()) {
      return &known->second;
    }
    // A failure returns before anything is stored, so the next call asks the trie again.
    const OptionalAccount account = CV_TRY(account_trie_->GetAccount(address));
    return &(entries_[address] = {.Account = account});
  }

  Hash root_;
  Database& database_;
  std::shared_ptr<Trie> account_trie_;
  absl::flat_hash_map<Address, Entry> entries_;
};

class MultiReader final : public Reader {
 public:
  explicit MultiReader(std::vector<std::unique_ptr<Reader>> readers)
      : readers_(std::move(readers)) {}

  Result<OptionalAccount> Account(const Address& address) override {
    return FirstAnswer<OptionalAccount>([&](Reader& reader) { return reader.Account(address); });
  }

  Result<Hash> Storage(const Address& address, const Hash& key) override {
    return FirstAnswer<Hash>([&](Reader& reader) { return reader.Storage(address, key); });
  }

  std::unique_ptr<Reader> Copy() const override {
    std::vector<std::unique_ptr<Reader>> copies(readers_.size());
    std::ranges::transform(readers_, copies.begin(), &Reader::Copy);
    return std::make_unique<MultiReader>(std::move(copies));
  }

 private:
  template <class T>
  Result<T> FirstAnswer(const auto& ask) {
    std::vector<Error> errors;
    for (const std::unique_ptr<Reader>& reader : readers_) {
      Result<T> answer = ask(*reader);
      // An absent account or slot is an answer too, and ends the search.
      if (answer) {
        return answer;
      }
      errors.push_back(answer.error());
    }
    return JoinErrors(std::move(errors));
  }

  std::vector<std::unique_ptr<Reader>> readers_;
};

}  // namespace

Result<std::unique_ptr<Reader>> NewTrieReader(const Hash& root, Database& database) {
  // A root whose account trie cannot be opened fails here, not at the first read.
  return std::make_unique<TrieReader>(root, database, CV_TRY(database.OpenTrie(root)));
}

Result<std::unique_ptr<Reader>> NewMultiReader(std::vector<std::unique_ptr<Reader>> readers) {
  // Without readers, `FirstAnswer` would have neither an answer nor an error to give.
  if (readers.empty()) {
    return Error("empty reader set");
  }
  return std::make_unique<MultiReader>(std::move(readers));
}

}  // namespace cv::state
