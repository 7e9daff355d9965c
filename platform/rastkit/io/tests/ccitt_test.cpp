/*
 * Tests the CCITT encoder and decoder against each other, against libtiff and on damaged input.
 * Encode and Decode carry whole pages through the row-by-row coders, and the table of codings
 * names each bit stream once for the kit and once for libtiff, so one loop covers them all.
 * Further tests look at the run lists, at the sequences that end a stream, and at two decoders
 * that advance together, which must match decoders run alone row by row.
 */
#include "rastkit/ccitt.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "libtiff_support.h"
#include "rastkit/g3encoder.h"
#include "test_pages.h"

namespace rastkit {
namespace {

using testing::FirstDifference;

// The rows go in from the top, and Finish has to come before TakeBytes: the tests below expect the
// end sequence in the bytes returned.
std::vector<std::uint8_t> Encode(const BitRows& page, CcittLayout layout) {
  CcittEncoder encoder(page.width, layout);
  for (std::int32_t y = 0; y < page.height; ++y) encoder.EncodePackedRow(page.Row(y));
  encoder.Finish();
  return encoder.TakeBytes();
}

// Decodes up to `height` rows; the number decoded, or -1 on an error.
int Decode(const std::vector<std::uint8_t>& stream, std::int32_t width, std::int32_t height, CcittLayout layout,
           BitRows& page) {
  MakeBitRows(width, height, page);
  CcittDecoder decoder(stream, width, layout);
  for (std::int32_t y = 0; y < height; ++y) {
    const CcittRowResult r = decoder.DecodePackedRow(page.Row(y));
    // An error hides how many rows came before it; only a regular end gives a short count.
    if (r == CcittRowResult::kError) return -1;
    if (r == CcittRowResult::kEnd) return y;
  }
  return height;
}

// One coding described twice: `layout` for the kit's coders, `reference` for libtiff as
// compression, Group 3 options and fill order. Both must describe the same bits, so a reversed
// layout goes with fill order 2, and an aligned one with GROUP3OPT_FILLBITS.
struct Coding {
  const char* name;
  CcittLayout layout;
  testing::ReferenceCoding reference;
};

const Coding kCodings[] = {
    {"T6", {CcittCoding::kT6, false, false}, {COMPRESSION_CCITTFAX4, 0, 1}},
    {"T6 reversed", {CcittCoding::kT6, false, true}, {COMPRESSION_CCITTFAX4, 0, 2}},
    {"T4 aligned reversed",
     {CcittCoding::kT4OneDimensional, true, true},
     {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 2}},
    {"T4", {CcittCoding::kT4OneDimensional, false, false}, {COMPRESSION_CCITTFAX3, 0, 1}},
};

std::vector<BitRows> Pages() {
  std::vector<BitRows> pages;
  std::uint32_t seed = 1;
  // Widths on both sides of byte and 32-bit word boundaries, where padding and the last partial
  // byte matter.
  for (std::int32_t width : {1, 7, 8, 31, 32, 33, 1728, 5000}) {
    for (std::int32_t height : {1, 13}) {
      pages.push_back(testing::RandomPage(width, height, 0.5, seed++));
      pages.push_back(testing::RandomPage(width, height, 0.03, seed++));
    }
  }
  pages.push_back(testing::DrawingPage(1728, 2201, 5));
  pages.push_back(testing::DrawingPage(5000, 3001, 6));
  BitRows black;
  // Each row is a single black run of 3000 pixels. The longest make-up code in T.4 stands for
  // 2560, so the run takes more than one: 2560 + 384, then 56 as the terminating code.
  MakeBitRows(3000, 3, black);
  InvertBitRows(black);
  pages.push_back(black);
  return pages;
}

TEST(Ccitt, OurCodersAgreeWithLibtiffBothWays) {
  const std::vector<BitRows> pages = Pages();
  for (const Coding& coding : kCodings) {
    for (const BitRows& page : pages) {
      SCOPED_TRACE(std::string(coding.name) + " " + std::to_string(page.width) + "x" + std::to_string(page.height));
      const std::vector<std::uint8_t> ours = Encode(page, coding.layout);
      BitRows back;
      // Asserted before the pixels are compared, since a page that stopped early would differ for
      // a reason the comparison does not tell.
      ASSERT_EQ(page.height, Decode(ours, page.width, page.height, coding.layout, back));
      EXPECT_EQ("", FirstDifference(page, back)) << "ours -> ours";

      ASSERT_TRUE(testing::LibtiffDecode(ours, page.width, page.height, coding.reference, back));
      EXPECT_EQ("", FirstDifference(page, back)) << "ours -> libtiff";

      // The encoded bytes are not compared with ours; it is enough that each side reads what the
      // other wrote.
      const std::vector<std::uint8_t> theirs = testing::LibtiffEncode(page, coding.reference);
      ASSERT_EQ(page.height, Decode(theirs, page.width, page.height, coding.layout, back));
      EXPECT_EQ("", FirstDifference(page, back)) << "libtiff -> ours";
    }
  }
}

// Run lists hold real runs only: first < end <= width, and a white row is the end pair alone.
TEST(Ccitt, DecodedRunListsHoldNoEmptyRuns) {
  for (const Coding& coding : kCodings) {
    for (const BitRows& page : Pages()) {
      const std::vector<std::uint8_t> stream = Encode(page, coding.layout);
      CcittDecoder decoder(stream, page.width, coding.layout);
      RunList runs;
      for (std::int32_t y = 0; y < page.height; ++y) {
        ASSERT_EQ(CcittRowResult::kRow, decoder.DecodeRuns(runs)) << coding.name;
        RunList expected;
        PackedRowToRuns(page.Row(y), page.width, expected);
        ASSERT_EQ(expected, runs) << coding.name << " " << page.width << " row " << y;
        // The loop ends at the -1 of the end pair, so a white row passes through it without a
        // check.
        for (std::size_t i = 0; runs[i] >= 0; i += 2) ASSERT_TRUE(runs[i] < runs[i + 1] && runs[i + 1] <= page.width);
      }
    }
  }
}

TEST(Ccitt, StreamsEndWithTheirEndSequence) {
  BitRows page = testing::DrawingPage(100, 10, 3);
  const auto t6 = Encode(page, {CcittCoding::kT6, false, false});
  BitRows back;
  CcittDecoder decoder(t6, 100, {CcittCoding::kT6, false, false});
  RunList runs;
  for (int y = 0; y < 10; ++y) ASSERT_EQ(CcittRowResult::kRow, decoder.DecodeRuns(runs));
  // The eleventh call, after the ten rows, meets the EOFB.
  EXPECT_EQ(CcittRowResult::kEnd, decoder.DecodeRuns(runs)) << "EOFB ends the page";
  EXPECT_EQ(t6.size(), decoder.consumed()) << "nothing but EOFB and padding after the rows";

  // T.4 aligned: every EOL ends on a byte boundary, so the stream ends in 00 01 (RTC).
  const auto t4 = Encode(page, {CcittCoding::kT4OneDimensional, true, false});
  // RTC is six EOLs. Each has 12 bits and is filled up to 16 here, which makes 6 x 2 = 12 bytes of
  // 00 01 pairs.
  ASSERT_GE(t4.size(), 12u);
  for (std::size_t i = t4.size() - 12; i < t4.size(); i += 2) {
    EXPECT_EQ(0x00, t4[i]);
    EXPECT_EQ(0x01, t4[i + 1]);
  }
  // Twenty rows are asked for, so the count of 10 comes from the RTC and not from the caller's
  // limit.
  EXPECT_EQ(10, Decode(t4, 100, 20, {CcittCoding::kT4OneDimensional, true, false}, back)) << "RTC ends the page";
}

TEST(Ccitt, DamagedStreamsFailWithoutCrashing) {
  const BitRows page = testing::DrawingPage(1728, 300, 9);
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(coding.name);
    const std::vector<std::uint8_t> good = Encode(page, coding.layout);
    BitRows back;
    // Truncated: the rows before the cut decode; the page never completes.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const int rows = Decode(cut, page.width, page.height, coding.layout, back);
    // Holds for a short count and for the -1 of an error alike; either is a proper answer to a cut
    // stream.
    EXPECT_LT(rows, page.height);
    // Garbage and flipped bytes: any result but a crash or a run past the width.
    std::vector<std::uint8_t> flipped = good;
    for (std::size_t i = 7; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
    Decode(flipped, page.width, page.height, coding.layout, back);
    std::vector<std::uint8_t> noise(4000);
    // 131 is odd, so any 256 bytes in a row take every value once.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    Decode(noise, page.width, page.height, coding.layout, back);
    Decode({}, page.width, page.height, coding.layout, back);
  }
}

// A page coded as the drawing files' strips are: T.6 in horizontal mode only.
std::vector<std::uint8_t> EncodeHorizontal(const BitRows& page) {
  // The encoder gets no stride and steps by rows padded to four bytes, so the page is copied into
  // that shape. At 1733 pixels a row fills 217 bytes and the next starts at 220.
  const std::size_t stride = (static_cast<std::size_t>(page.width) + 31) / 32 * 4;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(page.height), 0);
  for (std::int32_t y = 0; y < page.height; ++y)
    std::memcpy(rows.data() + static_cast<std::size_t>(y) * stride, page.Row(y), page.stride);
  CG3Encoder encoder;
  const unsigned n = encoder.EncodeRowsTopDown(rows.data(), static_cast<unsigned>(page.width),
                                               static_cast<unsigned>(page.height), 0);
  // Copies the bytes out while the encoder that holds the buffer still exists.
  return {encoder.GetBuffer(), encoder.GetBuffer() + n};
}

// Two decoders run side by side give, row by row and to their ends, what each gives alone,
// whatever the two streams hold: horizontal codes only, every mode, rows that fail, ends
// that come at different rows.
TEST(Ccitt, DecodersSideBySideGiveWhatEachGivesAlone) {
  // Not a multiple of 8 (216 x 8 + 5), so rows end inside a byte.
  constexpr std::int32_t kWidth = 1733;
  const BitRows drawing = testing::DrawingPage(kWidth, 120, 4);
  const std::vector<std::uint8_t> horizontal = EncodeHorizontal(drawing);
  std::vector<std::uint8_t> cut(horizontal.begin(), horizontal.begin() + static_cast<long>(horizontal.size() / 3));
  std::vector<std::uint8_t> flipped = horizontal;
  for (std::size_t i = 40; i < flipped.size(); i += 301) flipped[i] ^= 0x5A;
  const std::pair<const char*, std::vector<std::uint8_t>> streams[] = {
      {"horizontal", horizontal},
      {"horizontal, fewer rows", EncodeHorizontal(testing::DrawingPage(kWidth, 70, 11))},
      {"horizontal, noise", EncodeHorizontal(testing::RandomPage(kWidth, 30, 0.5, 3))},
      {"every mode", Encode(drawing, {CcittCoding::kT6, false, false})},
      {"rows past the width", EncodeHorizontal(testing::DrawingPage(kWidth + 400, 40, 5))},
      {"cut short", cut},
      {"bad codes", flipped},
      {"empty", {}},
  };
  for (const auto& [nameA, streamA] : streams) {
    // All 64 ordered pairs, a stream beside itself included: each stream has to work in the first
    // place and in the second.
    for (const auto& [nameB, streamB] : streams) {
      SCOPED_TRACE(std::string(nameA) + " beside " + nameB);
      CcittDecoder a(streamA, kWidth, {}), b(streamB, kWidth, {}), aloneA(streamA, kWidth, {}),
          aloneB(streamB, kWidth, {});
      RunList runsA, runsB, expectedA, expectedB;
      // The tallest page has 120 rows, so the calls go on past the end of every stream, and the
      // results given there must agree too.
      for (int row = 0; row < 130; ++row) {
        CcittRowResult resultA, resultB;
        CcittDecoder::DecodeRunsTogether(a, runsA, resultA, b, runsB, resultB);
        ASSERT_EQ(aloneA.DecodeRuns(expectedA), resultA) << "row " << row;
        ASSERT_EQ(aloneB.DecodeRuns(expectedB), resultB) << "row " << row;
        // Runs are compared only for a decoded row; after an end or an error just the result
        // counts.
        if (resultA == CcittRowResult::kRow) {
          ASSERT_EQ(expectedA, runsA) << "row " << row;
        }
        if (resultB == CcittRowResult::kRow) {
          ASSERT_EQ(expectedB, runsB) << "row " << row;
        }
      }
      // Equal positions show that neither decoder read further because of its neighbour.
      EXPECT_EQ(aloneA.consumed(), a.consumed());
      EXPECT_EQ(aloneB.consumed(), b.consumed());
    }
  }
}

}  // namespace
}  // namespace rastkit
