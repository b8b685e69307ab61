/*
 * Pins where storage slots and code chunks land in the Verkle tree, how an address and a tree
 * index become a key, and how code is cut into chunks. Some expected points are built by hand from
 * the basis.
 */
#include "base/address.h"
#include "chain/verkle/keys.h"
#include "crypto/banderwagon/commitment.h"
#include "support/matchers.h"

namespace cv::chain::verkle {
namespace {

using banderwagon::Basis;
using banderwagon::Scalar;
using testing::ElementsAre;

constexpr Address kAlice = HexToAddress("0x0100000000000000000000000000000000000002");
constexpr Address kBob = HexToAddress("0xb0b");

TEST(VerkleKeys, PlaceSlotsAndChunks) {
  constexpr uint64_t kMain = uint64_t{1} << 31;
  // Slot 63 shares tree index 0, at position 64 + 63 = 127. Slot 257 is past that range: 257 / 256
  // = 1 is added to kMain and the remainder 1 is the position.
  const std::pair<U256, LeafPosition> slots[] = {{0, {0, 64}},
                                                 {63, {0, 127}},
                                                 {64, {kMain, 64}},
                                                 {257, {kMain + 1, 1}},
                                                 {U256::Max(), {(U256::Max() >> 8) + kMain, 255}}};
  for (const auto& [slot, position] : slots) {
    EXPECT_EQ(StorageIndex(slot.Bytes32()), position) << slot.String();
  }
  EXPECT_EQ(CodeChunkIndex(127), (LeafPosition{0, 255}));
  EXPECT_EQ(CodeChunkIndex(128), (LeafPosition{1, 0}));
}

TEST(VerkleKeys, CommitToTheAddressAndTheTreeIndex) {
  const Point index0 = EvaluateAddressPoint(Address());
  EXPECT_EQ(index0.Encode().Hex(),
            "0x22196df2c10590e04c34bd5cc57e09911b98c782a503d21bc1838e1c6e1a10bf");
  EXPECT_EQ(GetTreeKeyWithEvaluatedAddress(index0, {0, 7}).Hex(),
            "0xbf101a6e1c8e83c11bd203a582c7981b91097ec55cbd344ce09005c1f26d1907");

  PointCache points(1);
  // Padded to 32 bytes, the address has its byte 1 at offset 12 and its byte 2 at offset 31. Read
  // as two little-endian halves of 16 bytes, that gives 1 << 96 and 2 << 120.
  const Point alice =
      index0 + Scalar(U256(1) << 96) * Basis()[1] + Scalar(U256(2) << 120) * Basis()[2];
  EXPECT_EQ(points.Get(kAlice), alice);
  EXPECT_NE(points.Get(kBob), alice);
  EXPECT_EQ(points.GetStem(kAlice), StemOf(GetTreeKeyWithEvaluatedAddress(alice, {})));
  EXPECT_EQ(
      GetTreeKeyWithEvaluatedAddress(alice, {U256(3, 0, 4, 0), BasicDataLeafKey}),
      BasicDataKeyWithEvaluatedAddress(alice + Scalar(3) * Basis()[3] + Scalar(4) * Basis()[4]));
}

TEST(ChunkifyCode, CountsLeadingPushData) {
  const auto counts = [](size_t size, size_t position, uint8_t opcode) {
    Bytes code(size);
    code[position] = opcode;
    Bytes leading;
    for (const Hash& chunk : ChunkifyCode(code)) {
      leading.push_back(chunk[0]);
    }
    return leading;
  };
  EXPECT_TRUE(ChunkifyCode({}).empty());
  EXPECT_THAT(counts(31, 30, 0x7f), ElementsAre(0));
  EXPECT_THAT(counts(32, 29, 0x60), ElementsAre(0, 0));
  EXPECT_THAT(counts(32, 30, 0x60), ElementsAre(0, 1));
  // The data of the 32-byte push at 30 covers bytes 31 to 62: the whole second chunk, 31 bytes,
  // and one byte of the third.
  EXPECT_THAT(counts(100, 30, 0x7f), ElementsAre(0, 31, 1, 0));
  // The push at byte 30 announces four data bytes. The last chunk counts all four although it
  // holds a single byte of code, padded with zeros.
  EXPECT_EQ(ChunkifyCode(Bytes(32, 0x63)).back(), BytesToHash(RightPadBytes(Bytes{4, 0x63}, 32)));
}

}  // namespace
}  // namespace cv::chain::verkle
