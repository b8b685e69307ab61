/*
 * Checks two name tests for typed data: membership in the set of primitive types, and a
 * whole-string match for reference type names.
 */
#include "accounts/typed_data.h"

#include <gtest/gtest.h>

namespace cv::accounts {
namespace {

TEST(TypedData, KnowsThePrimitiveTypes) {
  // The count fits 102 names, each bare and with one []: 32 sizes each of int, uint and bytes,
  // plus six without a size.
  EXPECT_EQ(ValidPrimitiveTypes().size(), 204);
  for (const char* name : {"address[]", "int", "int8", "uint256[]", "bytes1", "bytes32"}) {
    EXPECT_TRUE(ValidPrimitiveTypes().contains(name)) << name;
  }
  for (const char* name : {"uint256[2]", "bool[][]", "Bool", "bytes0", "bytes33", "int7"}) {
    EXPECT_FALSE(ValidPrimitiveTypes().contains(name)) << name;
  }
}

TEST(TypedData, MatchesWholeReferenceTypeNames) {
  for (const char* name : {"a", "Mail_2", "Mail[]", "Mail[12][][0]"}) {
    EXPECT_TRUE(IsReferenceTypeName(name)) << name;
  }
  for (const char* name : {"", "2a", "_a", "a[", "a[x]", "a[-1]", "a[]b", "a b", "a\n", "[]"}) {
    EXPECT_FALSE(IsReferenceTypeName(name)) << name;
  }
}

}  // namespace
}  // namespace cv::accounts
