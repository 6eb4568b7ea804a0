#include "container/gsl_format.h"

#include <gtest/gtest.h>

namespace kestav::gsl {
namespace {

TEST(NameOrder, ComparesBytesAsUnsigned) {
  EXPECT_LT(CompareNames("01A2B3.gob", "01a2b3.gob"), 0);
  EXPECT_LT(CompareNames("abc", "abcd"), 0);
  EXPECT_GT(CompareNames("\x80", "z"), 0);
  EXPECT_EQ(CompareNames("000001.gob", "000001.gob"), 0);
}

TEST(Sizes, RoundAndAppend) {
  EXPECT_EQ(RoundedSize(100), 128u);
  EXPECT_EQ(RoundedSize(64), 64u);
  EXPECT_EQ(RoundedSize(0), 0u);
  EXPECT_EQ(AppendPosition(164), 224u);
  EXPECT_EQ(AppendPosition(32), 64u);
}

}  // namespace
}  // namespace kestav::gsl
