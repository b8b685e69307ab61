/*
 * Keeps an account's record from its manager's reports alone, with the node asked for nothing but
 * the count. A signed nonce enters a locked set and leaves it when its send is mined or lost, so
 * the set tells which lower nonces nobody in flight holds. Mined nonces also raise an atomic
 * bound, and a count that contradicts that bound is read again.
 */
#include "net/txmgr/account.h"

#include <atomic>

namespace cv::txmgr {
namespace {

class ReadAccount final : public Account {
 public:
  ReadAccount(std::shared_ptr<eth::Backend> backend, Address from, Duration timeout)
      : backend_(std::move(backend)), from_(from), timeout_(timeout) {}

  Result<uint64_t> Count(const Context& context) override {
    // Zero means that none was seen mined, which is why the bound lies one past the nonce: once
    // nonce 7 is mined it is 8, and a count of 7 or less is asked again.
    const uint64_t mined_end = mined_end_;
    return AgreedCount(
        context,
        [&] { return backend_->NonceAt(context.WithTimeout(timeout_), from_, eth::kLatest); },
        mined_end == 0 ? std::nullopt : std::optional<uint64_t>(mined_end - 1));
  }

  Status Signed(const chain::Transaction& tx) override {
    in_flight_.Signed(tx.Nonce());
    return {};
  }

  void Published(const chain::Transaction& /*tx*/) override {}

  void Mined(uint64_t nonce, const chain::Receipt& /*receipt*/) override {
    uint64_t known = mined_end_;
    // A failed exchange reloads `known`, and the loop ends once the bound is high enough, so
    // receipts that arrive out of order can't lower it.
    while (known < nonce + 1 && !mined_end_.compare_exchange_weak(known, nonce + 1)) {
    }
    in_flight_.Ended(nonce);
  }

  void Lost(uint64_t nonce) override { in_flight_.Ended(nonce); }

  std::vector<uint64_t> Unheld(uint64_t nonce, uint64_t count) const override {
    return in_flight_.Unheld(nonce, count);
  }

  Result<NonceHolder> HolderOf(const Context& /*context*/, uint64_t /*nonce*/,
                               std::span<const Hash> /*versions*/) override {
    return NonceHolder{.Holder = NonceHolder::kAnother};
  }

 private:
  const std::shared_ptr<eth::Backend> backend_;
  const Address from_;
  const Duration timeout_;
  std::atomic<uint64_t> mined_end_ = 0;  ///< One past the highest nonce seen mined.
  InFlight in_flight_;
};

}  // namespace

void InFlight::Signed(uint64_t nonce) {
  const MutexLock lock(mutex_);
  // A later version reports the same nonce again; the set holds it once, so a single `Ended`
  // clears it.
  nonces_.insert(nonce);
}

void InFlight::Ended(uint64_t nonce) {
  const MutexLock lock(mutex_);
  nonces_.erase(nonce);
}

std::vector<uint64_t> InFlight::Unheld(uint64_t nonce, uint64_t count) const {
  const MutexLock lock(mutex_);
  std::vector<uint64_t> unheld;
  // With a count of 5, nonce 9 and 6 in flight, this gives 5, 7 and 8. A count at or past `nonce`
  // gives nothing.
  for (uint64_t lower = count; lower < nonce; ++lower) {
    if (!nonces_.contains(lower)) {
      unheld.push_back(lower);
    }
  }
  return unheld;
}

Result<uint64_t> AgreedCount(const Context& context, const std::function<Result<uint64_t>()>& read,
                             std::optional<uint64_t> highest_mined) {
  uint64_t count = CV_TRY(read());
  // The first read came before the loop, hence `attempt + 1`: no pause follows the last read.
  for (int attempt = 0; highest_mined && count <= *highest_mined && attempt + 1 < kReadAttempts;
       ++attempt) {
    CV_TRY(context.Sleep(ReadPause(attempt)));
    count = CV_TRY(read());
  }
  return count;
}

std::shared_ptr<Account> NodeAccount(std::shared_ptr<eth::Backend> backend, Address from,
                                     Duration timeout) {
  return std::make_shared<ReadAccount>(std::move(backend), from, timeout);
}

}  // namespace cv::txmgr
