/*
 * Checks the packing of data into a blob, its unpacking, and the refusal of contents that packing
 * cannot give, around a layout of rounds of four 32-byte field elements whose first bytes carry
 * six bits each.
 */
#include "chain/blob.h"

#include <random>

#include "support/matchers.h"

namespace cv::chain {
namespace {

TEST(Blob, PacksDataOfAnySize) {
  std::mt19937 random(1);
  Blob blob;
  // The sizes fall, so each call must clear what a longer one left in the same blob. After one
  // version and three length bytes, 27 bytes fill the first element and 123 the first round.
  for (const size_t size : {130'044, 130'043, 251, 250, 124, 123, 28, 27, 1, 0}) {
    Bytes data(size);
    std::ranges::generate(data, [&] { return random(); });
    ASSERT_OK(blob.FromData(data));
    EXPECT_TRUE(Must(blob.ToData()) == data) << size;
  }
  EXPECT_TRUE(blob.IsZero());
  EXPECT_THAT(blob.FromData(Bytes(130'045)),
              FailsWith("too much data to encode in one blob: len=130045"));
}

TEST(Blob, SpreadsThreeBytesOverTheFirstBytesOfARound) {
  Bytes data(123, 0xEE);
  // These three bytes become four six-bit pieces: the top 10 of data[27] and the low 0011 of
  // data[59], for example, make the 0b100011 in blob[32].
  data[27] = 0b10'000001;
  data[59] = 0b0110'0011;
  data[91] = 0b01'000100;
  Blob blob;
  ASSERT_OK(blob.FromData(data));

  EXPECT_EQ(Bytes2Hex(ByteView(blob).first(6)), "010000007bee");
  EXPECT_EQ(blob[32], 0b10'0011);
  EXPECT_EQ(blob[64], 0b000100);
  EXPECT_EQ(blob[96], 0b01'0110);
  EXPECT_EQ(TrimRightZeroes(blob).size(), 128);
}

TEST(Blob, RefusesWhatPackingNeverGives) {
  const std::tuple<size_t, uint8_t, std::string_view> cases[] = {
      {1, 1, "invalid encoding version: expected version 0, got 1"},
      {2, 2, "invalid length for blob: got 131082"},
      {32, 0x40, "invalid field element: field element: 32"},
      {15, 1, "fe=3: non-zero data encountered where field element should be empty"},
      {200, 1, "pos=200: non-zero data encountered where blob should be empty"},
  };
  Blob blob;
  for (const auto& [offset, byte, message] : cases) {
    // Packing again undoes the byte changed by the case before. Offset 2 is the top length byte,
    // so 2 gives 2 * 65536 + 10 = 131082.
    ASSERT_OK(blob.FromData(Bytes(10, 1)));
    blob[offset] = byte;
    EXPECT_THAT(blob.ToData(), FailsWith(message));
  }
}

}  // namespace
}  // namespace cv::chain
