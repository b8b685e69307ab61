#include "state/snapshot/bloom.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/keccak.h"
#include "state/fixture.h"

namespace cv::snapshot {
namespace {

RandomSource Fixed(uint8_t byte) {
  return [byte](ByteSpan out) {
    std::ranges::fill(out, byte);
    return Status();
  };
}

Diff Accounts(uint64_t first, uint64_t end) {
  Diff diff;
  for (uint64_t i = first; i < end; ++i) {
    diff.Accounts[Keccak256(state::Word(i))] = {0x01};
  }
  return diff;
}

/// Which of a run of keys that no diff wrote a filter takes for touched: its false positives.
std::vector<uint64_t> Mistaken(const Bloom& bloom) {
  std::vector<uint64_t> mistaken;
  for (uint64_t i = 1'000'000; i < 1'010'000; ++i) {
    if (bloom.MayTouch({.Account = Keccak256(state::Word(i))})) {
      mistaken.push_back(i);
    }
  }
  return mistaken;
}

TEST(Bloom, CutsWhereItsSourceSaysAndItsCopiesCutThere) {
  // Loaded far past its design, so that a tenth of a percent or more of the others are mistaken.
  const Diff diff = Accounts(0, 100'000);
  const auto filled = [&](uint8_t byte) {
    Bloom bloom(Fixed(byte));
    bloom.Add(diff);
    return bloom;
  };

  const Bloom seven = filled(7);
  EXPECT_FALSE(Mistaken(seven).empty());
  EXPECT_EQ(Mistaken(seven), Mistaken(filled(7)));
  EXPECT_NE(Mistaken(seven), Mistaken(filled(8)));

  // A copy goes on where its original stopped: it still finds every key of both.
  Bloom copy = seven;
  const Diff more = Accounts(100'000, 101'000);
  copy.Add(more);
  for (const Diff* added : {&diff, &more}) {
    EXPECT_TRUE(std::ranges::all_of(added->Accounts, [&](const auto& account) {
      return copy.MayTouch({.Account = account.first});
    }));
  }
}

}  // namespace
}  // namespace cv::snapshot
