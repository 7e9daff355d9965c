/*
 * Checks that ByteReader gives back what ByteWriter wrote, field by field, and that running out of
 * bytes marks the reader as failed.
 */
#include "qbase/binio.h"

#include <gtest/gtest.h>

using namespace qbase;

TEST(ByteRecords, WriteThenReadEveryFieldKind) {
  ByteWriter w;
  w.U8(0xAB);
  w.I16(-2);
  w.U32(0x2003);
  w.F64(1.25);
  w.FixedString("表ab", 6);
  w.I64(-5);
  ASSERT_EQ(w.size(), 1u + 2 + 4 + 8 + 6 + 8);
  // The U32 starts at offset 3, after one byte and two.
  EXPECT_EQ(w.data()[3], 0x03);  // little-endian
  EXPECT_EQ(w.data()[4], 0x20);

  ByteReader r(w.data());
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U32(), 0x2003u);
  EXPECT_EQ(r.F64(), 1.25);
  EXPECT_EQ(r.FixedString(6), "表ab");
  EXPECT_EQ(r.I64(), -5);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteRecords, ShortReadFailsAndNeverReadsPastTheEnd) {
  const std::uint8_t data[3] = {1, 2, 3};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.U16(), 0x0201);
  // One byte is left, too few for four, so the result is zero.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.U8(), 0u);  // stays failed
  ByteReader s(data, sizeof data);
  EXPECT_FALSE(s.Seek(4));
  ByteReader t(data, sizeof data);
  EXPECT_TRUE(t.Take(4).empty());
  EXPECT_TRUE(t.failed());
}
