/*
 * Finds chains in the state by id, folds two separate lists of transactions into the main one, and
 * writes the state out as JSON through an atomic file.
 */
#include "deployer/state/state.h"

#include "base/documents.h"
#include "deployer/state/intent.h"
#include "deployer/state/workdir.h"

namespace cv::deployer {
namespace {

// Chain is deduced as const or non-const, so both overloads share one search.
template <class Chain>
Result<Chain*> FindChain(std::span<Chain> chains, const Hash& id) {
  const auto chain = std::ranges::find(chains, id, &ChainState::ID);
  if (chain == chains.end()) {
    return Errorf("chain {} not found: {}", id.Big(), HeldChains("state", chains));
  }
  return &*chain;
}

}  // namespace

Result<const ChainState*> State::Chain(const Hash& id) const {
  return FindChain(std::span(Chains), id);
}

Result<ChainState*> State::Chain(const Hash& id) { return FindChain(std::span(Chains), id); }

void State::TakeEarlierTransactions() {
  for (auto* earlier : {&WaitingTransactions, &SignedTransactions}) {
    for (const EarlierTransaction& tx : *earlier) {
      // A hash that is already recorded is skipped, so one that is in both lists is added once.
      if (std::ranges::find(Transactions, tx.Hash, &RecordedTransaction::Hash) ==
          Transactions.end()) {
        Transactions.push_back({.Nonce = tx.Nonce, .Hash = tx.Hash});
      }
    }
    earlier->clear();
  }
  // Stable, so transactions with equal nonces keep the order in which they were recorded.
  std::ranges::stable_sort(Transactions, {}, &RecordedTransaction::Nonce);
}

Status State::WriteToFile(const Path& path) const {
  return WriteJSON(*this, ToAtomicFile(path, kWorkdirFileMode));
}

}  // namespace cv::deployer
