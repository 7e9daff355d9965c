// A decoder of the native drawing file for tests, written from the file's byte layouts
// field by field and independent of the writer: the section directory, the head's
// tagged blocks and the entity records of both forms. Any read past the data fails the
// running test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ombrel/types.h"

namespace ombrel::drawdecoder {

// Little-endian reader; any read past the end fails the test and reads zeros.
struct Reader {
  // Held by reference, so the bytes must outlive the reader.
  const std::vector<unsigned char>& b;
  std::size_t at = 0, end = 0;
  Reader(const std::vector<unsigned char>& bytes, std::size_t from, std::size_t to) : b(bytes), at(from), end(to) {}
  bool Has(std::size_t n) const { return at + n <= end; }
  std::uint64_t Le(int n) {
    if (!Has(static_cast<std::size_t>(n))) {
      ADD_FAILURE() << "read of " << n << " bytes at " << at << " passes the end " << end;
      // Going to the end lets loops that run while at is below end stop after a failed read.
      at = end;
      return 0;
    }
    std::uint64_t v = 0;
    // The lowest byte comes first: 34 12 in hex gives 0x1234. The widening comes before the shift,
    // as a 32-bit int can't be shifted by 32 or more.
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
    at += static_cast<std::size_t>(n);
    return v;
  }
  unsigned U8() { return static_cast<unsigned>(Le(1)); }
  unsigned U16() { return static_cast<unsigned>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  double F64() {
    const std::uint64_t v = Le(8);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  tagDVT2D Pt() {
    const double x = F64();
    return {x, F64()};
  }
  std::string Str(std::size_t n) {
    if (!Has(n)) {
      ADD_FAILURE() << "text of " << n << " bytes passes the end";
      at = end;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    at += n;
    return s;
  }
};

struct Section {
  unsigned id;
  std::uint32_t offset, size;
};

struct DecodedFile {
  std::vector<Section> sections;
  std::string revision;
  std::map<unsigned, std::pair<std::size_t, std::uint32_t>> blocks;  // tag -> body offset, length
  std::vector<unsigned> blockOrder;
  std::size_t entStart = 0, entEnd = 0;
};

inline DecodedFile Decode(const std::vector<unsigned char>& bytes) {
  DecodedFile f;
  Reader r(bytes, 0, bytes.size());
  const unsigned n = r.U16();
  EXPECT_TRUE(n >= 1 && n <= 4) << n;
  // The directory is a 2-byte count and six slots of 2 + 4 + 4 = 10 bytes, so the first section
  // starts at 62; a size of 100 puts the second at 162.
  std::uint32_t expected = 62;
  for (unsigned i = 0; i < 6; ++i) {
    // Braces evaluate left to right, so the fields come in file order. All six slots are read, and
    // those from n on are ignored.
    Section s{r.U16(), r.U32(), r.U32()};
    if (i >= n) continue;
    EXPECT_EQ(s.offset, expected) << "slot " << i;
    expected += s.size;
    f.sections.push_back(s);
  }
  EXPECT_EQ(expected, bytes.size()) << "the sections end where the file ends";
  for (const Section& s : f.sections) {
    if (s.id == 0) f.revision.assign(reinterpret_cast<const char*>(bytes.data() + s.offset), s.size);
    if (s.id == 2) {
      Reader h(bytes, s.offset, s.offset + s.size);
      // Each block is a 2-byte tag, a 4-byte length and the body. A repeated tag overwrites its
      // entry in blocks but shows twice in blockOrder.
      while (h.at < h.end) {
        const unsigned tag = h.U16();
        const std::uint32_t len = h.U32();
        EXPECT_TRUE(h.Has(len)) << "block " << tag;
        f.blocks[tag] = {h.at, len};
        f.blockOrder.push_back(tag);
        h.at += len;
      }
      EXPECT_EQ(h.at, h.end) << "the head's blocks fill the head section";
    }
    if (s.id == 3) f.entStart = s.offset, f.entEnd = s.offset + s.size;
  }
  return f;
}

// A record of either form: common header, properties and the rest of the body.
struct Record {
  // length counts the body alone, without the type and length fields. P, R, I, S and subTypes are
  // filled by NativeRecords; MixRecords sets blockAt and blockEnd instead.
  unsigned type = 0, length = 0;
  unsigned headByte = 0, attr = 0, color = 0, ltype = 0, group = 0, layer = 0, mask = 0;
  std::uint32_t id = 0;
  std::vector<std::string> propNames;
  std::vector<tagDVT2D> P;
  std::vector<double> R;
  std::vector<unsigned char> I;
  std::string S;
  bool hasS = false;
  std::vector<unsigned> subTypes;
  std::size_t blockAt = 0, blockEnd = 0;  // the class block of a mixed record
};

// Takes 18 bytes, then the property names if the mask has 0x01. The reads without a target drop
// bytes that must still be passed over.
inline void DecodeHeader(Reader& r, Record& rec) {
  rec.headByte = r.U8();
  rec.attr = r.U16();
  rec.id = r.U32();
  rec.color = r.U8();
  r.U8(), r.U8();
  rec.ltype = r.U8();
  r.U8(), r.U8();
  rec.group = r.U16();
  rec.layer = r.U16();
  rec.mask = r.U8();
  if (rec.mask & 1) {
    const unsigned n = r.U16();
    for (unsigned i = 0; i < n; ++i) {
      const std::string item = r.Str(82);
      // Items are a fixed 82 bytes; c_str cuts the name at its first NUL.
      rec.propNames.emplace_back(item.c_str());
    }
  }
}

inline std::vector<Record> NativeRecords(const std::vector<unsigned char>& bytes, std::size_t from, std::size_t to) {
  std::vector<Record> out;
  Reader r(bytes, from, to);
  r.U32();
  while (r.at < r.end) {
    Record rec;
    rec.type = r.U8();
    // Only type 48 has a 4-byte length in this form.
    rec.length = rec.type == 48 ? r.U32() : r.U16();
    const std::size_t end = r.at + rec.length;
    Reader body(bytes, r.at, end);
    // The outer reader jumps first, so a body decoded wrongly can't shift the records after it.
    r.at = end;
    // These records are kept without decoding: only type and length are set.
    if (rec.type == 55) {
      out.push_back(rec);
      continue;
    }
    DecodeHeader(body, rec);
    // The mask says which lists follow, in this fixed order; an absent one takes no bytes at all,
    // not even a count.
    if (rec.mask & 0x04)
      for (unsigned n = body.U16(); n; --n) rec.P.push_back(body.Pt());
    if (rec.mask & 0x08)
      for (unsigned n = body.U16(); n; --n) rec.R.push_back(body.F64());
    // The count is in groups of four bytes: 3 means 12.
    if (rec.mask & 0x10)
      for (unsigned n = body.U16() * 4; n; --n) rec.I.push_back(static_cast<unsigned char>(body.U8()));
    if (rec.mask & 0x20) {
      // Tells an empty text from an absent one.
      rec.hasS = true;
      const std::string s = body.Str(body.U16());
      rec.S = s.c_str();
    }
    if (rec.mask & 0x40) {
      for (unsigned n = body.U16(); n; --n) {
        const unsigned t = body.U8();
        rec.subTypes.push_back(t);
        // A sub-entity of type 1 takes 2 + 32 + 4 = 38 bytes after its type; for others the type
        // byte alone is read.
        if (t == 1) {
          EXPECT_EQ(body.U16(), 2u);
          body.Pt(), body.Pt();
          EXPECT_EQ(body.U16(), 0u);
          EXPECT_EQ(body.U16(), 0u);
        }
      }
    }
    EXPECT_EQ(body.at, body.end) << "native record of type " << rec.type << " read whole";
    out.push_back(rec);
  }
  return out;
}

inline std::vector<Record> MixRecords(const std::vector<unsigned char>& bytes, std::size_t from, std::size_t to) {
  std::vector<Record> out;
  Reader r(bytes, from, to);
  r.U32();
  while (r.at < r.end) {
    Record rec;
    rec.type = r.U8();
    rec.length = r.U32();
    const std::size_t end = r.at + rec.length;
    Reader body(bytes, r.at, end);
    r.at = end;
    // A record of length 0 has no header, and its block is empty. The block stays undecoded; a
    // caller can open a Reader on blockAt to blockEnd.
    if (rec.length) DecodeHeader(body, rec);
    rec.blockAt = body.at, rec.blockEnd = end;
    out.push_back(rec);
  }
  return out;
}

// The 76-byte font reference of the mixed-format text blocks.
struct Font76 {
  tagDVT2D dir;
  double height = 0, width = 0, lineGap = 0, charGap = 0, slant = 0, vExtra = 0, hExtra = 0;
  unsigned fontId = 0, placement = 0, style = 0, reserved = 0;
};

// Nine doubles and four bytes make the 76; the comma expressions read them left to right, in file
// order.
inline Font76 ReadFont76(Reader& r) {
  Font76 f;
  f.dir = r.Pt();
  f.height = r.F64(), f.width = r.F64(), f.lineGap = r.F64(), f.charGap = r.F64();
  f.slant = r.F64(), f.vExtra = r.F64(), f.hExtra = r.F64();
  f.fontId = r.U8(), f.placement = r.U8(), f.style = r.U8(), f.reserved = r.U8();
  return f;
}

// A counted text: u16 size with the terminating NUL, then the bytes; the text without it.
inline std::string ReadText(Reader& r) {
  const unsigned n = r.U16();
  std::string s = r.Str(n);
  if (n) {
    EXPECT_EQ(s.back(), '\0') << "a counted text ends in its NUL";
    s.pop_back();
  }
  return s;
}

// The file attributes (tag 0) and the layers of the picture information (tag 1).
struct HeadInfo {
  unsigned kind = 0;
  std::vector<std::string> texts;  // project, drawing, comment, fourth; "" when absent
  std::uint32_t number1 = 0, number2 = 0;
  bool shown[255] = {};
  std::map<unsigned, std::string> layerNames;
  unsigned defaultLayer = 0;  // the layer number new entities get
};

inline HeadInfo DecodeHead(const std::vector<unsigned char>& bytes, const DecodedFile& f) {
  HeadInfo h;
  const auto& att = f.blocks.at(0);
  Reader a(bytes, att.first, att.first + att.second);
  const unsigned mask = a.U16();
  h.kind = a.U8();
  // Four entries are pushed whatever the mask, so positions are fixed: mask 0x0A fills the first
  // and third and leaves the others empty.
  for (unsigned bit = 0x02; bit <= 0x10; bit <<= 1) h.texts.push_back(mask & bit ? a.Str(a.U16()) : std::string());
  h.number1 = a.U32(), h.number2 = a.U32();
  EXPECT_EQ(a.at, a.end) << "file attributes read whole";
  const auto& pic = f.blocks.at(1);
  Reader p(bytes, pic.first, pic.first + pic.second);
  p.U32();
  EXPECT_EQ(p.U16(), 1u) << "one window";
  p.at += 38;
  const std::string bitmap = p.Str(32);
  // The highest bit of a byte comes first: i 9 is bit 0x40 of byte 1. The last of the 256 bits is
  // not used.
  for (unsigned i = 0; i < 255; ++i) h.shown[i] = (static_cast<unsigned char>(bitmap[i / 8]) & (0x80u >> (i % 8))) != 0;
  for (unsigned n = p.U16(); n; --n) {
    const unsigned index = p.U16();
    h.layerNames[index] = p.Str(p.U16());
  }
  // Stored from 0, given from 1: a byte of 0 means layer 1.
  h.defaultLayer = p.U8() + 1;
  return h;
}

}  // namespace ombrel::drawdecoder
