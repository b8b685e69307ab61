#include "state/snapshot/bloom.h"

#include <cmath>
#include <random>

#include "base/random.h"

namespace cv::snapshot {
namespace {

// The best filter for 99,864 items (the memory limit at 42 bytes each) and an error rate of 0.02.
constexpr uint64_t kBits = 813'129;  // items * -ln(rate) / ln(2)^2
constexpr int kFunctions = 6;        // bits / items * ln(2)

uint64_t Cut(const Hash& hash, size_t offset) {
  return LoadBigEndian<uint64_t>(hash.data() + offset);
}

/// An item is part of a hash already, so its halves serve as the two hashes of double hashing.
size_t Position(uint64_t item, int function) {
  return ((item & UINT32_MAX) + function * (item >> 32)) % kBits;
}

}  // namespace

Bloom::Bloom(const RandomSource& random) : bits_(kBits) {
  FastRandom generator = Must(FastRandom::From(random));
  std::uniform_int_distribution<size_t> draw(0, HashLength - sizeof(uint64_t));
  offsets_ = {draw(generator), draw(generator), draw(generator)};
  while (offsets_.Account == offsets_.Destruct) {
    offsets_.Account = draw(generator);
  }
}

void Bloom::Add(const Diff& diff) {
  for (const Hash& account : diff.Destructs) {
    Insert(DestructItem(account));
  }
  diff.ForEachWritten([&](const Key& key, const Bytes&) { Insert(WriteItem(key)); });
}

bool Bloom::MayTouch(const Key& key) const {
  return Contains(WriteItem(key)) || Contains(DestructItem(key.Account));
}

uint64_t Bloom::DestructItem(const Hash& account) const { return Cut(account, offsets_.Destruct); }

uint64_t Bloom::WriteItem(const Key& key) const {
  return key.Slot ? Cut(key.Account, offsets_.Storage) ^ Cut(*key.Slot, offsets_.Storage)
                  : Cut(key.Account, offsets_.Account);
}

double Bloom::ErrorRate() const {
  const double load = kFunctions * (static_cast<double>(items_) + 0.5) / (kBits - 1);
  return std::pow(1 - std::exp(-load), kFunctions);
}

void Bloom::Insert(uint64_t item) {
  for (int function = 0; function < kFunctions; ++function) {
    bits_[Position(item, function)] = true;
  }
  ++items_;
}

bool Bloom::Contains(uint64_t item) const {
  for (int function = 0; function < kFunctions; ++function) {
    if (!bits_[Position(item, function)]) {
      return false;
    }
  }
  return true;
}

}  // namespace cv::snapshot
