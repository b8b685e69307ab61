/*
 * Compares Digest with libsodium for several input lengths, digest sizes and keys, then checks its
 * size limits and its saved state. The lengths crowd around 128, the BLAKE2b block size, where
 * buffering changes.
 */
#include "crypto/blake2b.h"

#include <numeric>

#include <sodium.h>

#include "support/matchers.h"

namespace cv::blake2b {
namespace {

TEST(Blake2b, AgreesWithLibsodiumHoweverTheInputIsCut) {
  for (const size_t length : {0, 1, 127, 128, 129, 256, 1000}) {
    for (const auto& [size, key] : {std::pair(64, Bytes()), {1, Bytes(64, 7)}, {48, Bytes(3, 9)}}) {
      Bytes data(length);
      std::iota(data.begin(), data.end(), 0);
      Bytes expected(size);
      crypto_generichash_blake2b(expected.data(), size, data.data(), length, key.data(),
                                 key.size());

      Digest digest = Must(Digest::New(size, key));
      // Each cut splits the input in two, and a cut at the full length makes the second write
      // empty. The Sum in between must not disturb the running state, and Reset must keep the key
      // for the next round.
      for (const size_t cut : {length, length / 2, length / 7}) {
        digest.Write(std::span(data).first(cut));
        digest.Sum();
        digest.Write(std::span(data).subspan(cut));
        EXPECT_EQ(digest.Sum(), expected) << length << " " << size << " " << cut;
        digest.Reset();
      }
    }
  }
}

TEST(Blake2b, RefusesBadSizes) {
  EXPECT_THAT(Digest::New(0), FailsWith("blake2b: invalid hash size"));
  EXPECT_THAT(Digest::New(65), FailsWith("blake2b: invalid hash size"));
  EXPECT_THAT(Digest::New(32, Bytes(65)), FailsWith("blake2b: invalid key size"));
}

TEST(Blake2b, SavedState) {
  Digest original = Must(Digest::New(32));
  original.Write(Bytes(200, 1));
  const Bytes state = Must(original.MarshalBinary());
  ASSERT_EQ(state.size(), 213);

  // Created with another size on purpose: the sums can match at the end only if the state brings
  // its own size of 32.
  Digest resumed = Must(Digest::New(64));
  ASSERT_OK(resumed.UnmarshalBinary(state));

  const std::pair<size_t, uint8_t> damages[] = {{0, 'x'}, {83, 0}, {83, 65}, {212, 129}};
  for (const auto& [position, value] : damages) {
    Bytes damaged = state;
    damaged[position] = value;
    EXPECT_THAT(resumed.UnmarshalBinary(damaged), Fails()) << position;
  }
  EXPECT_THAT(resumed.UnmarshalBinary(std::span(state).first(212)),
              FailsWith("crypto/blake2b: invalid hash state size"));
  // Also shows that the refused states above left the digest as it was.
  EXPECT_EQ(resumed.Sum(), original.Sum());

  EXPECT_THAT(Must(Digest::New(32, Bytes{1})).MarshalBinary(),
              FailsWith("crypto/blake2b: cannot marshal MACs"));
}

}  // namespace
}  // namespace cv::blake2b
