/*
 * Gives out nonces under one mutex and keeps them in an ordered set until the node has them.
 * SignWithNext, SignAt or Claim puts a nonce in flight, AwaitTurn blocks until it is the lowest in
 * the set, and MarkTaken or Finish removes it and wakes the waiters. Each claim needs its Finish,
 * since a doubtful count is reread only when nothing runs.
 */
#include "net/txmgr/nonces.h"

namespace cv::txmgr {

std::string NonceRuns(std::span<const uint64_t> nonces) {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (const uint64_t nonce : nonces) {
    // For 3, 5, 6, 7, the 5 opens a second run, as 3 + 1 is not 5, and 6 and 7 extend it.
    if (!spans.empty() && spans.back().second + 1 == nonce) {
      spans.back().second = nonce;
    } else {
      spans.emplace_back(nonce, nonce);
    }
  }
  std::string text;
  for (const auto& [first, last] : spans) {
    text += text.empty() ? "" : ", ";
    text += first == last ? std::to_string(first) : fmt::format("{} to {}", first, last);
  }
  return text;
}

std::string NamedNonces(std::span<const uint64_t> nonces) {
  return fmt::format("{} {}", nonces.size() == 1 ? "nonce" : "nonces", NonceRuns(nonces));
}

Result<chain::Transaction> Nonces::SignWithNext(const Reader& read, const Signing& sign,
                                                bool keep_count) {
  const MutexLock lock(mutex_);
  if (!next_ || (in_doubt_ && running_ == 0 && !keep_count)) {
    const uint64_t count = CV_TRY(read());
    // On a mismatch nothing is stored, so the next call reads and compares again.
    if (expected_first_ && count != *expected_first_) {
      return ErrorFrom(CountMoved{.Expected = *expected_first_, .Count = count});
    }
    expected_first_.reset();
    next_ = count;
    in_doubt_ = false;
    gap_.reset();
  }

  // The nonce advances only after signing succeeds, so a failure here leaves no hole.
  chain::Transaction tx = CV_TRY(sign(*next_));
  ++running_;
  untaken_.insert((*next_)++);
  return tx;
}

Result<chain::Transaction> Nonces::SignAt(uint64_t nonce, const Signing& sign) {
  chain::Transaction tx = CV_TRY(sign(nonce));
  Claim(nonce);
  return tx;
}

void Nonces::Claim(uint64_t nonce) {
  const MutexLock lock(mutex_);
  ++running_;
  untaken_.insert(nonce);
}

Status Nonces::AwaitTurn(const Context& context, uint64_t nonce) {
  MutexLock lock(mutex_);
  const auto behind_gap = [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    return gap_ && *gap_ < nonce;
  };
  CV_TRY(context.Wait(changed_, lock, [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    // Relies on `nonce` being in flight, which keeps the set from being empty.
    return behind_gap() || *untaken_.begin() == nonce;
  }));
  // Checked again because a failed lower nonce has left the set too, so this one may be at its
  // front and still have to fail.
  if (behind_gap()) {
    return ErrEarlierNonceMissing;
  }
  return context.Err();
}

void Nonces::MarkTaken(uint64_t nonce) {
  const MutexLock lock(mutex_);
  if (untaken_.erase(nonce) != 0) {
    changed_.notify_all();
  }
}

void Nonces::Finish(uint64_t nonce, bool succeeded) {
  const MutexLock lock(mutex_);
  // A nonce still in the set was never marked taken. The lowest gap is kept: if 7 fails and then
  // 5, 6 is refused as well.
  if (untaken_.erase(nonce) != 0 && !succeeded) {
    gap_ = std::min(gap_.value_or(nonce), nonce);
  }
  changed_.notify_all();

  --running_;
  in_doubt_ = in_doubt_ || !succeeded;
}

void Nonces::Reset() {
  const MutexLock lock(mutex_);
  in_doubt_ = true;
}

}  // namespace cv::txmgr
