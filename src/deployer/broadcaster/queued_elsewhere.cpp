/*
 * Compares the nonces marked lost with one reading of the node's pool, and turns the first
 * conflict into an error. The pool's contents, where available, are matched by hash; otherwise the
 * account's pending count has to decide.
 */
#include "deployer/broadcaster/queued_elsewhere.h"

#include "deployer/l1_reader.h"

namespace cv::deployer {
namespace {

bool IsVersionOf(const NonceStanding& standing, const Hash& hash) {
  return std::ranges::any_of(standing.Versions, [&](const chain::Transaction& version) {
    return version.Hash().value_or(Hash()) == hash;
  });
}

}  // namespace

Status RefuseNoncesQueuedElsewhere(const Context& context, eth::Client& node,
                                   const Address& account,
                                   const std::map<uint64_t, NonceStanding>& standings) {
  const bool any_lost = std::ranges::any_of(standings, [](const auto& standing) {
    return standing.second.Standing == NonceStanding::kLost;
  });
  // Leaves before the pool is read, so a run with no lost nonce cannot fail on that read.
  if (!any_lost) {
    return {};
  }
  const PoolOfAccount pool = CV_TRY(PoolOf(context, node, account),
                                    "failed to read what the node's pool holds of {}", account);
  // The map is ordered by nonce, so the error names the lowest conflicting one.
  for (const auto& [nonce, standing] : standings) {
    if (standing.Standing != NonceStanding::kLost) {
      continue;
    }
    std::string holder;
    if (pool.Content) {
      const auto found = pool.Content->find(nonce);
      // An empty slot, or one holding any version we signed, is no conflict.
      if (found == pool.Content->end() || IsVersionOf(standing, found->second)) {
        continue;
      }
      // Without contents, a nonce below the pending count is taken: with a count of 8, nonce 7 is
      // refused and nonce 8 passes.
      holder = fmt::format("transaction {}", found->second);
    } else if (nonce < pool.PendingCount) {
      holder = fmt::format("a transaction (the account's pending count is {})", pool.PendingCount);
    } else {
      continue;
    }
    return Errorf(
        "nonce {} of {} is held by {} in the node's pool, which is not in this directory's record "
        "of what it signed, so nothing was sent: another sender of the same key queued a "
        "transaction there, at the nonce that transaction {}{} was signed with",
        nonce, account, holder, standing.Versions.back().Hash().value_or(Hash()),
        standing.Stage.empty() ? std::string() : fmt::format(" of stage {}", standing.Stage));
  }
  return {};
}

}  // namespace cv::deployer
