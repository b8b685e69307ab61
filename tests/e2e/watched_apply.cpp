#include "e2e/watched_apply.h"

#include <algorithm>
#include <charconv>
#include <csignal>

#include "base/hex.h"
#include "base/text.h"
#include "chain/signer.h"
#include "chain/transaction.h"
#include "crypto/keys.h"
#include "deployer/signer.h"
#include "support/peer.h"

namespace cv::test {
namespace {

/// `access` with the node reached through `proxy`.
Variables Through(Variables access, const FaultyProxy& proxy) {
  access["L1_RPC_URL"] = "http://" + proxy.Host();
  return access;
}

}  // namespace

WatchedApply::WatchedApply(const Workdir& workdir, const Variables& access)
    : account_(crypto::PubkeyToAddress(
          Must(deployer::ParsePrivateKey(access.at("DEPLOYER_PRIVATE_KEY"))).Public())),
      gate_(access.at("L1_RPC_URL"),
            {.Mishap = Mishap::kHangUp,
             .Method = "eth_sendRawTransaction",
             .Times = Fault::kForGood,
             .When = [this](const std::string& request) { return Withholds(request); }}),
      process_(workdir.CommandFor({"--log.level", "debug", "apply"}, Through(access, gate_))) {}

// The proxy's thread may wait in the gate, and the proxy joins it once the program is gone.
WatchedApply::~WatchedApply() { Shut(); }

bool WatchedApply::AwaitHeld() {
  {
    const std::lock_guard lock(mutex_);
    ++leave_;
  }
  moved_.notify_all();

  // What the run logs of a send that the node refused, at the send's nonce.
  constexpr std::string_view kRefused[] = {
      "nonce too low",
      "txpool contains pending tx of incompatible type",
      "transaction replacement is underpriced",
      "transaction is underpriced",
      "transaction offers less than the base fee",
      "unable to publish transaction",
  };
  constexpr std::string_view kNonce = " nonce=";
  while (const std::optional<std::string> line = process_.ReadLine()) {
    const size_t at = line->find(kNonce);
    if (at == std::string::npos) {
      continue;
    }
    const size_t start = at + kNonce.size();
    uint64_t nonce = 0;
    const auto [end, failure] =
        std::from_chars(line->data() + start, line->data() + line->size(), nonce);
    if (failure != std::errc() || (end != line->data() + line->size() && *end != ' ')) {
      continue;
    }
    if (Contains(*line, "Transaction successfully published") ||
        Contains(*line, "resubmitted already known transaction")) {
      const std::lock_guard lock(mutex_);
      passed_.insert(nonce);
      if (held_.insert(nonce).second) {
        return true;
      }
    } else if (Contains(*line, " err=") &&
               std::ranges::any_of(
                   kRefused, [&](std::string_view refused) { return Contains(*line, refused); })) {
      // The leave that the send used is given back: the node holds nothing of it, and the run may
      // move on to another nonce.
      {
        const std::lock_guard lock(mutex_);
        if (!held_.contains(nonce)) {
          passed_.erase(nonce);
        }
      }
      moved_.notify_all();
    }
  }
  return false;
}

bool WatchedApply::AwaitWithheld(std::chrono::seconds bound) {
  std::unique_lock lock(mutex_);
  return moved_.wait_for(lock, bound, [&] {
    return !open_ && !shut_ && passed_.size() >= leave_ &&
           std::ranges::any_of(waiting_, [&](uint64_t nonce) { return !passed_.contains(nonce); });
  });
}

void WatchedApply::Signal(int signal) {
  if (signal == SIGKILL) {
    Shut();
  }
  process_.Signal(signal);
}

Outcome WatchedApply::Wait() {
  {
    const std::lock_guard lock(mutex_);
    open_ = true;
  }
  moved_.notify_all();
  return process_.Wait();
}

bool WatchedApply::Withholds(const std::string& request) {
  chain::Transaction tx;
  Must(tx.UnmarshalBinary(FromHex(JSON(request)["params"].At(0).Text())));
  // What the run sends from other accounts, as to learn what the node refuses, never comes to be
  // held.
  const Result<Address> sender = chain::Sender(chain::LatestSignerForChainID(tx.ChainId()), tx);
  if (!sender || *sender != account_) {
    return false;
  }
  std::unique_lock lock(mutex_);
  const auto let_through = [&] {
    return shut_ || open_ || passed_.contains(tx.Nonce()) || passed_.size() < leave_;
  };
  const auto waiting = waiting_.insert(tx.Nonce());
  moved_.notify_all();
  moved_.wait(lock, let_through);
  waiting_.erase(waiting);
  if (shut_) {
    return true;
  }
  passed_.insert(tx.Nonce());
  return false;
}

void WatchedApply::Shut() {
  {
    const std::lock_guard lock(mutex_);
    shut_ = true;
  }
  moved_.notify_all();
}

}  // namespace cv::test
