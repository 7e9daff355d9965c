// The value pool: each value and list stored once, and its stream form written and read
// back byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "plenmarch/valuepool.h"

namespace plenmarch {
namespace {

// The size comes from the position Write leaves behind, so Write has to end at the stream's end.
// EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a value.
std::vector<unsigned char> StreamBytes(const ValuePool& pool) {
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(pool.Write(file));
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// Hands the result back unchecked, since callers expect refusals as well as successes. The rewind
// is required between writing and reading the same FILE.
bool ReadBytes(ValuePool* pool, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  const bool read = pool->Read(file);
  std::fclose(file);
  return read;
}

// Value ids count up from 0 and list ids from 0x8000, so the two ranges stay apart here.
TEST(ValuePool, EqualValuesAndListsShareOneId) {
  ValuePool pool;
  EXPECT_EQ(pool.AddValue(1.5), 0u);
  EXPECT_EQ(pool.AddValue(-2.0), 1u);
  EXPECT_EQ(pool.AddValue(1.5), 0u);
  const double a[] = {1, 2, 3, 4}, b[] = {1, 2, 3, 5};
  EXPECT_EQ(pool.AddList(4, 0.5, a), 0x8000u);
  EXPECT_EQ(pool.AddList(4, 0.5, b), 0x8001u);   // one point differs
  EXPECT_EQ(pool.AddList(4, 0.25, a), 0x8002u);  // the float differs
  EXPECT_EQ(pool.AddList(3, 0.5, a), 0x8003u);   // the count differs
  EXPECT_EQ(pool.AddList(4, 0.5, a), 0x8000u);
  EXPECT_EQ(pool.List(0x8001).points, (std::vector<double>{1, 2, 3, 5}));
  // Past one block of 32 entries.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(pool.AddValue(100.0 + i), 2u + i);
  // Two values from above plus 40 new ones; the last id, 41, holds 100 + 39.
  EXPECT_EQ(pool.ValueCount(), 42u);
  EXPECT_EQ(pool.Value(41), 139.0);
}

TEST(ValuePool, StreamRoundTripsAndRefusesWhatDoesNotAddUp) {
  ValuePool pool;
  pool.AddValue(0.125);
  pool.AddValue(-3.0);
  const double points[] = {10, 20, 30};
  pool.AddList(3, 7.5, points);
  // A list without points takes a null pointer and still fills 12 bytes of the stream.
  pool.AddList(0, 1.0, nullptr);
  const std::vector<unsigned char> bytes = StreamBytes(pool);
  // Signature, size 16 + 2*8 + 2*12 + 3*8 = 80, two values, two lists.
  ASSERT_EQ(bytes.size(), 80u);
  // After the signature come total size, value count and list count, four bytes each, low byte
  // first.
  const std::vector<unsigned char> head{0xB5, 0x0B, 0x03, 0x00, 80, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 16), head);
  double first;
  std::memcpy(&first, &bytes[16], 8);
  EXPECT_EQ(first, 0.125);
  // Lists follow the values: 16 + 2*8 = 32.
  EXPECT_EQ(bytes[32], 3);  // the first list's count

  ValuePool read;
  ASSERT_TRUE(ReadBytes(&read, bytes));
  // Comparing bytes also covers the lists' floats and the empty list, which no other line checks.
  EXPECT_EQ(StreamBytes(read), bytes);
  EXPECT_EQ(read.List(0x8000).points, (std::vector<double>{10, 20, 30}));
  // Reading must restore the lookup of equal values too, or this would return 2.
  EXPECT_EQ(read.AddValue(-3.0), 1u);

  std::vector<unsigned char> badSignature = bytes, badSize = bytes, hugeCount = bytes;
  badSignature[0] = 0xB6;
  badSize[4] = 88;
  hugeCount[32] = 0xFF;
  hugeCount[33] = 0xFF;  // a list claiming 65,535 points the stream does not hold
  // Cuts the last point in half while the header still says 80.
  const std::vector<unsigned char> truncated(bytes.begin(), bytes.end() - 4);
  const std::vector<unsigned char>* const refusedInputs[] = {&badSignature, &badSize, &hugeCount, &truncated};
  for (const std::vector<unsigned char>* bad : refusedInputs) {
    ValuePool refused;
    // Without a value already there, the zero counts below could not show that a refused read
    // empties the pool.
    refused.AddValue(9.0);
    EXPECT_FALSE(ReadBytes(&refused, *bad));
    EXPECT_EQ(refused.ValueCount(), 0u);
    EXPECT_EQ(refused.ListCount(), 0u);
  }
  EXPECT_FALSE(read.Read(nullptr));
}

}  // namespace
}  // namespace plenmarch
