/*
 * Hashes a stream by gathering it in `block_` and passing each full block to `F`, which folds it
 * into the chain value `h_` together with the count of bytes so far. `Write` holds back a full
 * block until more input comes, because only `Sum` can know that a block is the last; it finishes
 * a copy, so the running state stays usable. The marshalled form is a tag, the chain value, the
 * counter, the output size, the block and its fill level, and `UnmarshalBinary` checks it before
 * it touches a member.
 */
#include "crypto/blake2b.h"

namespace cv::blake2b {
namespace {

constexpr uint32_t kRounds = 12;

constexpr ChainValue kIV = {0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B,
                            0xA54FF53A5F1D36F1, 0x510E527FADE682D1, 0x9B05688C2B3E6C1F,
                            0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179};

/// The order in which each round takes the words of the message.
constexpr uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

constexpr std::string_view kStateTag = "b2b";
// The tag, chain value and counter take 3 + 64 + 16 bytes, so the size byte is at 83 and the whole
// state has 213 bytes.
constexpr size_t kSizeOffset = kStateTag.size() + sizeof(ChainValue) + sizeof(Counter);
constexpr size_t kStateSize = kSizeOffset + 1 + BlockSize + 1;

/// Inlined so that the working vector can stay in registers.
[[gnu::always_inline]] inline void Mix(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d,
                                       uint64_t x, uint64_t y) {
  a += b + x;
  d = std::rotr(d ^ a, 32);
  c += d;
  b = std::rotr(b ^ c, 24);
  a += b + y;
  d = std::rotr(d ^ a, 16);
  c += d;
  b = std::rotr(b ^ c, 63);
}

}  // namespace

void F(ChainValue& h, const Block& m, const Counter& counter, bool final, uint32_t rounds) {
  Block v;
  // The inner copy returns where it stopped, so the chain value fills v[0] to v[7] and the
  // constants v[8] to v[15].
  std::ranges::copy(kIV, std::ranges::copy(h, v.begin()).out);
  v[12] ^= counter[0];
  v[13] ^= counter[1];
  v[14] = final ? ~v[14] : v[14];

  for (uint32_t round = 0; round < rounds; ++round) {
    // There are ten orders, so round 10 starts again with the first. The modulo also keeps any
    // larger `rounds` from a caller in range.
    const uint8_t* s = kSigma[round % std::size(kSigma)];
    Mix(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
    Mix(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
    Mix(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
    Mix(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
    // The four calls above mix the columns of the 4×4 state, and these four its diagonals, so that
    // a change in one column spreads to the others.
    Mix(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
    Mix(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
    Mix(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
    Mix(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
  }

  for (size_t i = 0; i < h.size(); ++i) {
    h[i] ^= v[i] ^ v[i + h.size()];
  }
}

Result<Digest> Digest::New(size_t size, ByteView key) {
  if (size == 0 || size > kMaxSize) {
    return Error("blake2b: invalid hash size");
  }
  if (key.size() > kMaxSize) {
    return Error("blake2b: invalid key size");
  }
  return Digest(size, key);
}

Digest::Digest(size_t size, ByteView key) : size_(size), key_(CopyBytes(key)) { Reset(); }

void Digest::Reset() {
  constexpr uint64_t kSequentialMode = 0x01010000;

  h_ = kIV;
  // Output size and key length are part of the starting state, so a shorter digest is not a prefix
  // of a longer one. A size of 32 with a key of 16 bytes gives 0x01011020.
  h_[0] ^= kSequentialMode | key_.size() << 8 | size_;
  counter_ = {};
  pending_ = 0;
  if (!key_.empty()) {
    // The key takes a whole block ahead of the message. It stays pending, so with an empty message
    // it is itself the final block.
    Write(RightPadBytes(key_, BlockSize));
  }
}

void Digest::Write(ByteView data) {
  while (!data.empty()) {
    // A full block waits for more input, since the last one is compressed differently.
    if (pending_ == BlockSize) {
      CompressPending(false);
    }
    // On a fresh digest, 300 bytes arrive as pieces of 128, 128 and 44. The first two are
    // compressed and 44 bytes stay pending.
    const ByteView piece = data.first(std::min(data.size(), BlockSize - pending_));
    std::ranges::copy(piece, block_.begin() + pending_);
    pending_ += piece.size();
    data = data.subspan(piece.size());
  }
}

void Digest::CompressPending(bool final) {
  // Clears what an earlier block left behind the pending bytes. The counter below takes in the
  // pending bytes but not this padding.
  std::fill(block_.begin() + pending_, block_.end(), 0);
  counter_[0] += pending_;
  // An unsigned sum that wrapped is smaller than what was added, which is the carry into the high
  // word.
  counter_[1] += counter_[0] < pending_ ? 1 : 0;
  pending_ = 0;
  F(h_, std::bit_cast<Block>(block_), counter_, final, kRounds);
}

Bytes Digest::Sum() const {
  Digest finished = *this;
  finished.CompressPending(true);
  const auto bytes = std::bit_cast<std::array<uint8_t, kMaxSize>>(finished.h_);
  return CopyBytes(std::span(bytes).first(size_));
}

Result<Bytes> Digest::MarshalBinary() const {
  if (!key_.empty()) {
    return Error("crypto/blake2b: cannot marshal MACs");
  }

  Bytes state = CopyBytes(AsBytes(kStateTag));
  const auto append_word = [&](uint64_t word) { AppendBigEndian(state, word); };
  std::ranges::for_each(h_, append_word);
  std::ranges::for_each(counter_, append_word);
  state.push_back(size_);
  // The block goes out whole, perhaps with old bytes past `pending_`. They do not affect the
  // digest, since `CompressPending` overwrites them with zeros.
  Append(state, block_);
  state.push_back(pending_);
  return state;
}

Status Digest::UnmarshalBinary(ByteView state) {
  if (!HasPrefix(state, AsBytes(kStateTag))) {
    return Error("crypto/blake2b: invalid hash state identifier");
  }
  if (state.size() != kStateSize) {
    return Error("crypto/blake2b: invalid hash state size");
  }
  const size_t size = state[kSizeOffset];
  // A fill level above the block size would make the subtraction in `Write` wrap and the copy run
  // past the block.
  if (size == 0 || size > kMaxSize || state.back() > BlockSize) {
    return Error("crypto/blake2b: invalid hash state");
  }

  const uint8_t* next = &state[kStateTag.size()];
  const auto read_word = [&] { return LoadBigEndian<uint64_t>(std::exchange(next, next + 8)); };
  std::ranges::generate(h_, read_word);
  std::ranges::generate(counter_, read_word);
  size_ = size;
  std::copy_n(&state[kSizeOffset + 1], BlockSize, block_.begin());
  pending_ = state.back();
  return {};
}

}  // namespace cv::blake2b
