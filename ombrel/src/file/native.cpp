// The native drawing file: a section directory, the revision string, a 122 x 102
// thumbnail, the head's tagged blocks and the entity records; and the entity list's
// framing of native and mixed-format records.
#include <cstring>
#include <string>

#include "out.h"
#include "records.h"
#include "ombrel/base.h"
#include "ombrel/entities.h"
#include "ombrel/image.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"

namespace ombrel {

using fileio::Out;

namespace {

// A block: u16 tag, u32 length of the body, the body; the length is put once the body is written.
template <class Body>
void Block(Out& out, unsigned tag, Body body) {
  out.U16(tag);
  // The position of the length is kept so that it can be filled in later. With the tag at 0 the
  // length sits at 2 and the body starts at 6; an 8-byte body ends at 14, and 14 - 2 - 4 gives 8,
  // so neither tag nor length is counted.
  const std::int64_t at = out.Pos();
  out.U32(0);
  body();
  const std::int64_t end = out.Pos();
  out.SeekTo(at);
  out.U32(static_cast<std::uint32_t>(end - at - 4));
  // Back to the end, or the next block would overwrite the body just written. This relies on
  // blocks being appended at the end of the output.
  out.SeekEnd();
}

// A text field may fill its array without a NUL; strnlen stops at max, so the read stays inside
// the field.
std::size_t Len(const char* s, std::size_t max) { return strnlen(s, max); }

// Puts a u16 byte count and then the bytes, with no NUL. max has to be the size of the source
// array, since it is the sole bound on the read.
void Counted16(Out& out, const char* s, std::size_t max) {
  const std::size_t n = Len(s, max);
  out.U16(static_cast<unsigned>(n));
  out.Bytes(s, n);
}

// Length and mask are put as zeros first, because both depend on which texts turn out to be
// present. The length counts the mask as well: with no texts it is 2 + 1 + 8 = 11 for mask, kind
// and the two numbers.
void WriteFileAtt(Out& out, const CMxFileAtt& a) {
  out.U16(0);
  const std::int64_t at = out.Pos();
  out.U32(0);
  out.U16(0);
  // These three bits are set whatever the record holds; the four text bits are added below as
  // texts are written.
  unsigned mask = 0x01 | 0x20 | 0x40;
  out.U8(a.m_kind);
  const struct {
    const char* text;
    std::size_t max;
    unsigned bit;
  } texts[] = {{a.m_project, 20, 0x02}, {a.m_drawing, 20, 0x04}, {a.m_comment, 20, 0x08}, {a.m_fourth, 23, 0x10}};
  // An empty text leaves nothing in the stream, not even a zero count, so its mask bit is a
  // reader's one sign of whether it is there. The table's order is the order in the file.
  for (const auto& t : texts)
    if (Len(t.text, t.max)) Counted16(out, t.text, t.max), mask |= t.bit;
  out.I32(a.m_number1), out.I32(a.m_number2);
  const std::int64_t end = out.Pos();
  // Length and mask lie side by side, so one seek lets both zeros be overwritten in sequence.
  out.SeekTo(at);
  out.U32(static_cast<std::uint32_t>(end - at - 4));
  out.U16(mask);
  out.SeekEnd();
}

// Writes one window and sets the count in the record to match. In convert mode a standard window
// goes out instead of the drawing's own; it replaces a local copy, so m_window keeps its values.
void WritePicWindow(Out& out, CMxPicInfo& p, int convertMode) {
  p.m_windowCount = 1;
  out.U16(1);
  MxPicWindow w = p.m_window;
  if (convertMode) w = MxPicWindow{0, 0, 800, 600, 0, 400.0, 300.0, 1.0};
  out.U16(w.m_w0), out.U16(w.m_w1), out.U32(w.m_width), out.U32(w.m_height), out.U16(w.m_w2);
  out.F64(w.m_cx), out.F64(w.m_cy), out.F64(w.m_scale);
}

// The bitmap call also puts the number of named layers. The loop must use the same test on the
// name as that count does, or a reader would take the wrong number of entries.
void WritePicLayers(Out& out, const CMxPicInfo& p) {
  fileio::LayerDisplayBitmap(out, p);
  for (int i = 0; i < CMxPicInfo::kLayers; ++i)
    if (p.m_layers[i].m_name[0]) out.U16(static_cast<unsigned>(i)), Counted16(out, p.m_layers[i].m_name, 40);
}

// Revision 8 has one more word here, so the caller must pass the revision the file is being
// written in.
void WritePicGroups(Out& out, int revision) {
  if (revision == 8) out.U16(1023);
  out.U16(0);
}

void WriteTI(Out& out, const CMxTI& ti) {
  out.U8(ti.m_flags);
  for (const tagDVT2D& pt : ti.m_pts) out.Pt(pt);
}

// Needs m_entCount to be current; WriteHeadSection sets it just before. The mask is stored in the
// record too, so memory and file agree after the write.
void WritePicInfo(Out& out, CMxPicInfo& p, int revision, int convertMode) {
  Block(out, 1, [&] {
    p.m_mask = 0x3D;
    out.U32(p.m_mask);
    WritePicWindow(out, p, convertMode);
    WritePicLayers(out, p);
    // Layers count from 1 in memory and from 0 in the file: default layer 1 is written as 0.
    out.U8(static_cast<unsigned>(p.m_defLayer - 1));
    WritePicGroups(out, revision);
    WriteTI(out, p.m_ti);
    out.U32(p.m_entCount);
  });
}

void WriteRef(Out& out, const CMxRef& r) {
  Block(out, 3, [&] { out.Pt(r.m_ref), out.Pt(r.m_lower), out.Pt(r.m_upper); });
}

void WriteGridRef(Out& out, const CMxEnv& e) {
  Block(out, 7, [&] { out.Pt(e.m_gridRef); });
}

void WriteParam(Out& out, std::uint32_t param) {
  Block(out, 6, [&] { out.U32(param); });
}

// With no items, or with a first item that has no name, no block is written at all, so a reader
// has to accept a head without tag 2.
void WriteProps(Out& out, const CMxProp& prop) {
  if (prop.m_nCount == 0 || !prop.m_pItems || prop.ckGetName(0)[0] == 0) return;
  Block(out, 2, [&] {
    const std::int64_t countAt = out.Pos();
    out.U8(0);
    // The count is one byte: at most 255 items are written, so that the count read back
    // is the number of items that follow.
    int n = 0;
    // The list ends at the first item without a name; named items after such a gap are not
    // written.
    for (; n < prop.m_nCount && n < 255 && prop.ckGetName(n)[0]; ++n) {
      Counted16(out, prop.ckGetName(n), 16);
      Counted16(out, prop.ckGetValue(n), 64);
    }
    const std::int64_t end = out.Pos();
    out.SeekTo(countAt);
    out.U8(static_cast<unsigned>(n));
    // Block measures the body from the current position. Left just after the count byte, it would
    // record a length of 1 whatever the items take.
    out.SeekTo(end);
  });
}

// Writes the environment as a run of separate tagged blocks. It also updates the record itself,
// namely the ratio copy and the low bits of m_flags2, which is why it takes a non-const reference.
void WriteEnv(Out& out, CMxEnv& e) {
  // Must come before block 4, which writes the first two ratio bytes from this copy. The third
  // byte travels as bit 0 of m_flags2 in block 9.
  std::memcpy(e.m_textRatioCopy, e.m_textRatio, 3);
  Block(out, 4, [&] {
    out.U32(e.m_flags);
    out.Bytes(e.m_penColors, 8);
    out.F64(e.m_pscaleValue);
    Counted16(out, e.m_pscaleText, 11);
    out.F64(e.m_dist1), out.F64(e.m_dist2), out.U16(e.m_count1), out.U16(e.m_count2);
    out.F64(e.m_angle1), out.F64(e.m_dist3), out.U16(e.m_count3), out.U8(e.m_byte1), out.U8(e.m_clineLType);
    out.F64(e.m_arcDivideAngle), out.U8(e.m_textRatioCopy[0]), out.U8(e.m_textRatioCopy[1]);
    out.F64(e.m_value1), out.F64(e.m_angle2), out.U16(e.m_count4), out.U8(e.m_switch1);
    out.F64(e.m_value2), out.F64(e.m_value3);
  });
  Block(out, 8, [&] {
    out.U8(e.m_plotPenSw);
    for (double w : e.m_plotPenWd) out.F64(w);
  });
  // The two low bits are rebuilt from the switches and the others are kept: 0x13 with the ratio
  // switch off and the offset switch on becomes 0x10 | 2 = 0x12.
  e.m_flags2 = (e.m_flags2 & ~3u) | (e.m_textRatio[2] ? 1u : 0u) | (e.m_textOffsetSw ? 2u : 0u);
  Block(out, 9, [&] {
    out.U32(e.m_flags2), out.F64(e.m_textOffset), out.U8(e.m_dispPenSw);
    for (std::uint16_t w : e.m_dispPenWd) out.U16(w);
  });
  Block(out, 11, [&] { out.U32(e.m_flags3); });
  Block(out, 12, [&] { out.F64(e.m_printScale); });
  Block(out, 13, [&] { out.Bytes(e.m_bytes16, 16); });
  Block(out, 14, [&] { out.U32(e.m_word1); });
  Block(out, 15, [&] { out.U32(e.m_word2); });
  Block(out, 16, [&] { out.F64(e.m_printAngle); });
  Block(out, 17, [&] { out.U32(e.m_printBaseType); });
  Block(out, 19, [&] { out.I32(e.m_dpenFitPixel); });
}

// The font table block: u32 count, then per font u32 length and the name's bytes.
void WriteFontTable(Out& out, const CMxFont& fonts) {
  out.U32(static_cast<std::uint32_t>(fonts.m_names.size()));
  for (const std::string& name : fonts.m_names) {
    out.U32(static_cast<std::uint32_t>(name.size()));
    out.Bytes(name.data(), name.size());
  }
}

void WriteMixEnv(Out& out, const CMxBase& b) {
  const CMxEnv& e = b.m_env;
  Block(out, 100, [&] {
    // Bit 0 of the print flags decides whether the origin point is written. The two masks differ
    // by 0x04, which tells a reader whether to expect the point.
    const bool origin = e.m_printFlags & 1;
    out.U32(origin ? 0x1F : 0x1B);
    WriteFontTable(out, b.m_font);
    out.I32(e.m_snapSw), out.I32(e.m_snapDigits);
    if (origin) out.Pt(e.m_printOrg);
    // Bits 0 and 2 alone reach the file: 7 is written as 5.
    out.U32(e.m_printFlags & 5);
    out.U8(e.m_doubleWidth);
  });
}

}  // namespace

namespace {

// The thumbnail section: a 40-byte bitmap header, 256 colours and the 122 x 102 eight-bit
// picture; its size, 0 (nothing written) when no picture could be made.
std::int64_t WriteBitmapSection(Out& out, CMxBase& b) {
  std::unique_ptr<CKDib> dib = b.ckDrawToDIB(122, 102);
  if (!dib) return 0;
  // These are the fields of a Windows BITMAPINFOHEADER in order: size, width, height, planes, bits
  // per pixel, compression, image size, resolution, colours used and colours important. No bitmap
  // file header precedes it.
  out.U32(40), out.I32(dib->width), out.I32(dib->height), out.U16(1), out.U16(8), out.U32(0);
  out.U32(static_cast<std::uint32_t>(dib->sizeImage)), out.I32(dib->xPelsPerMeter), out.I32(dib->yPelsPerMeter);
  out.U32(0), out.U32(0);
  out.Bytes(dib->colors, sizeof dib->colors);
  out.Bytes(dib->bits.data(), static_cast<std::size_t>(dib->sizeImage));
  // 1064 is the 40-byte header plus 256 colours of 4 bytes. The sum must equal what was written,
  // as WriteDrawing adds up the returned sizes to get the section offsets.
  return 1064 + dib->sizeImage;
}

// The head section's blocks in their fixed order; its size.
std::int64_t WriteHeadSection(Out& out, CMxBase& b) {
  const int revision = b.m_revision;
  const std::int64_t start = out.Pos();
  // Both values are refreshed here because blocks written further down carry them: the entity
  // count goes into block 1, the parameter into block 6.
  b.m_picInfo.m_entCount = static_cast<std::uint32_t>(b.ckGetEntCn());
  b.m_param = 0;
  WriteFileAtt(out, b.m_fileAtt);
  WritePicInfo(out, b.m_picInfo, revision, b.ckGetConvertMode());
  WriteProps(out, b.m_prop);
  WriteRef(out, b.m_ref);
  WriteEnv(out, b.m_env);
  // The defaults record writes itself straight to the underlying file, past the writer. Resync has
  // to follow before the writer's position is used again, or the later blocks and the returned
  // size would be off.
  CKFile* raw = out.Raw();
  if (!raw || !b.m_def.ckWrite(raw)) out.Fail("");
  out.Resync();
  WriteGridRef(out, b.m_env);
  WriteParam(out, b.m_param);
  if (revision >= 7) WriteMixEnv(out, b);
  return out.Pos() - start;
}

// The entity section: the section word, then the records (mixed-format at revision 8, or
// from revision 4 through an archive; native ones otherwise); its size.
std::int64_t WriteEntitySection(Out& out, CMxBase& b, bool archive, CMxFont* oldFonts) {
  const int revision = b.m_revision;
  const std::int64_t start = out.Pos();
  // The word belongs to the section, so a list with no entities still gives a section of 4 bytes
  // and a directory entry.
  out.I32(b.m_entSectWord);
  std::string error;
  const bool mixed = archive ? revision >= 4 : revision == 8;
  if (CKFile* file = out.Raw()) {
    // A native write through an archive happens at revision 3 and below, and there the old font
    // table goes along so that ckWrite can exchange fonts.
    const int done = mixed ? b.CMxEntGrp::ckWriteMix(file, &error, archive)
                           : b.CMxEntGrp::ckWrite(file, &error, archive ? oldFonts : nullptr);
    if (!done) out.Fail(error);
    out.Resync();
  }
  return out.Pos() - start;
}

// The whole file; the caller has checked the revision.
void WriteDrawing(Out& out, CMxBase& b, bool archive, CMxFont* oldFonts) {
  const int revision = b.m_revision;
  CMxTag& tag = b.m_tag;
  tag.m_count = 0;
  for (MxFileTag& t : tag.m_tags) t = MxFileTag();
  // Used twice. The first call reserves six slots, 2 + 6 * 10 = 62 bytes; the last one puts the
  // real count and entries over them. With four sections that covers 42 bytes, and the rest keeps
  // what the first call wrote.
  auto directory = [&](int slots) {
    out.U16(slots == 6 ? 6 : tag.m_count);
    for (int i = 0; i < slots; ++i)
      out.U16(tag.m_tags[i].id), out.U32(tag.m_tags[i].offset), out.U32(tag.m_tags[i].size);
  };
  directory(6);
  auto section = [&](unsigned id, std::int64_t size) {
    // An empty section takes no slot, so slot number and section id can differ: without a
    // thumbnail the ids are 0, 2 and 3.
    if (size <= 0) return;
    tag.m_tags[tag.m_count].id = static_cast<std::uint16_t>(id);
    tag.m_tags[tag.m_count].size = static_cast<std::uint32_t>(size);
    ++tag.m_count;
  };

  const char* rev = CMxHead::s_ckRevisionNumToStr(revision);
  const std::size_t revLen = std::strlen(rev);
  out.Bytes(rev, revLen);
  section(0, static_cast<std::int64_t>(revLen));
  section(1, WriteBitmapSection(out, b));
  section(2, WriteHeadSection(out, b));
  section(3, WriteEntitySection(out, b, archive, oldFonts));

  // Sections follow each other without gaps after the 62-byte directory, so each offset is the
  // previous one plus its size: a revision string of 8 bytes puts the next section at 70.
  std::uint32_t offset = 62;
  for (int i = 0; i < tag.m_count; ++i) {
    tag.m_tags[i].offset = offset;
    offset += tag.m_tags[i].size;
  }
  // The directory belongs at absolute position 0, so the drawing has to start at the beginning of
  // its file; WriteBase seeks there first.
  out.SeekTo(0);
  directory(tag.m_count);
  out.SeekEnd();
  out.Flush();
}

// One part of the file written at the file's position through its own writer: its size,
// or 0 with the reason kept when a write fails.
template <class Part>
int WritePart(CKFile* file, std::string* error, Part part) {
  // The result 0 can also mean an empty part, such as a thumbnail that could not be made; an error
  // text that is still empty tells the two apart.
  error->clear();
  Out out(file);
  const std::int64_t size = part(out);
  out.Flush();
  if (!out.ok()) {
    *error = out.error().empty() ? "the file could not be written" : out.error();
    return 0;
  }
  return static_cast<int>(size);
}

}  // namespace

int CMxBase::ckWriteBitmapSect(CKFile* file) {
  return WritePart(file, &m_writeError, [&](Out& out) { return WriteBitmapSection(out, *this); });
}

int CMxBase::ckWriteHeadSect(CKFile* file) {
  return WritePart(file, &m_writeError, [&](Out& out) { return WriteHeadSection(out, *this); });
}

// Gives 1 or 0 rather than a size: the part reports a constant 1, and WritePart turns a failed
// write into 0.
int CMxBase::ckWrite_MixEnv(CKFile* file) {
  return WritePart(file, &m_writeError, [&](Out& out) {
           WriteMixEnv(out, *this);
           return std::int64_t{1};
         }) != 0;
}

int CMxBase::ckWriteEntitySect(CKFile* file) {
  return WritePart(file, &m_writeError, [&](Out& out) { return WriteEntitySection(out, *this, false, nullptr); });
}

int CMxBase::ckWriteEntitySect(CKFile* file, const char* fontTable) {
  CMxFont oldFonts;
  // The old font table matters to native archive records alone, so it is read just for revisions
  // up to 3.
  if (m_revision <= 3 && fontTable) oldFonts.ckReadV4File(fontTable);
  return WritePart(file, &m_writeError, [&](Out& out) { return WriteEntitySection(out, *this, true, &oldFonts); });
}

namespace {

// One head record written at the file's position: 1, 0 when a write fails.
template <class Record>
int WriteRecord(CKFile* file, Record record) {
  // Each call has its own writer, flushed before ok() is asked, so a failure that shows up on the
  // final flush is still reported. No reason is kept, unlike WritePart.
  Out out(file);
  record(out);
  out.Flush();
  return out.ok() ? 1 : 0;
}

}  // namespace

int CMxFont::ckWrite(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WriteFontTable(out, *this); });
}

int CMxFileAtt::ckWrite(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WriteFileAtt(out, *this); });
}

int CMxPicInfo::ckWrite(CKFile* file, int revision, int convertMode) {
  return WriteRecord(file, [&](Out& out) { WritePicInfo(out, *this, revision, convertMode); });
}

int CMxPicInfo::ckWriteWindow(CKFile* file, int convertMode) {
  return WriteRecord(file, [&](Out& out) { WritePicWindow(out, *this, convertMode); });
}

int CMxPicInfo::ckWriteLayers(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WritePicLayers(out, *this); });
}

int CMxPicInfo::ckWriteGroups(CKFile* file, int revision) {
  return WriteRecord(file, [&](Out& out) { WritePicGroups(out, revision); });
}

int CMxTI::ckWrite(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WriteTI(out, *this); });
}

// Gives 1 with nothing written when there are no named items to put.
int CMxProp::ckWriteH(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WriteProps(out, *this); });
}

int CMxRef::ckWrite(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WriteRef(out, *this); });
}

int CMxEnv::ckWrite(CKFile* file) {
  return WriteRecord(file, [&](Out& out) { WriteEnv(out, *this); });
}

int CMxHead::ckWrite_GridRef(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WriteGridRef(out, m_env); });
}

int CMxHead::ckWrite_Param(CKFile* file) const {
  return WriteRecord(file, [&](Out& out) { WriteParam(out, m_param); });
}

static int WriteBase(CMxBase& b, CKFile* file, bool archive, const char* fontTable) {
  b.m_writeError.clear();
  // Checked before the file is touched, so an unknown revision leaves its contents alone.
  // WriteDrawing relies on this, as it takes the length of the string without a test.
  if (!CMxHead::s_ckRevisionNumToStr(b.m_revision)) {
    b.m_writeError = "revision " + std::to_string(b.m_revision) + " has no file format";
    return 0;
  }
  CMxFont oldFonts;
  if (archive && b.m_revision <= 3 && fontTable) oldFonts.ckReadV4File(fontTable);
  Out out(file);
  if (file && !file->Seek(0, CKFile::begin)) out.Fail("");
  WriteDrawing(out, b, archive, &oldFonts);
  if (!out.ok()) {
    b.m_writeError = out.error().empty() ? "the file could not be written" : out.error();
    return 0;
  }
  // After a successful write the drawing counts as revision 8, so the next save uses that format.
  // A failed write returns earlier and keeps the old revision.
  b.m_revision = 8;
  return 1;
}

int CMxBase::ckWrite(CKFile* file) { return WriteBase(*this, file, false, nullptr); }

int CMxBase::ckWrite(CKFile* file, const char* fontTable) { return WriteBase(*this, file, true, fontTable); }

namespace fileio {

void LayerDisplayBitmap(Out& out, const CMxPicInfo& p) {
  unsigned char bitmap[32] = {};
  int named = 0;
  for (int i = 0; i < CMxPicInfo::kLayers; ++i) {
    // Layer 0 is the highest bit of the first byte. Layer 10 goes to byte 10 / 8 = 1 with 0x80 >>
    // 2 = 0x20. The 32 bytes have room for 256 layers.
    if (p.ckIsTheLayerDisp(i)) bitmap[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    named += p.m_layers[i].m_name[0] != 0;
  }
  out.Bytes(bitmap, sizeof bitmap);
  out.U16(static_cast<unsigned>(named));
}

}  // namespace fileio

int CMxBase::ckWriteFile(const char* path, int archive, const char* fontTable) {
  return fileio::WriteWholeFile(path, &m_writeError,
                                [&](CKFile* file) { return WriteBase(*this, file, archive != 0, fontTable) != 0; });
}

namespace fileio {

// Writes to a temporary file beside the target and replaces the target once everything has
// succeeded, so a failure on the way leaves an existing drawing as it was. The error pointer must
// not be null.
int WriteWholeFile(const char* path, std::string* error, const std::function<bool(CKFile*)>& write) {
  const std::string target = path ? path : "";
  error->clear();
  std::string folder = qbase::FolderOf(target);
  if (folder.empty()) folder = ".";
  // The prefix contains the target's name, so the clean-up of old leftovers looks for this
  // drawing's temporaries: "a.dat" gives ".~a.dat.".
  const std::string prefix = ".~" + qbase::FileNameOf(target) + ".";
  qbase::RemoveStaleTempFiles(folder, prefix, ".tmp", qbase::kStaleTempAge);
  const std::string temp = target.empty() ? std::string() : qbase::CreateTempFile(folder, prefix, ".tmp");
  bool ok = false;
  if (!temp.empty()) {
    CKStdFile file;
    // The order matters: the contents must be written and synced before the file is closed and
    // takes the target's place. The first step that fails skips the ones after it.
    ok = file.Open(temp.c_str(), "wb+") && write(&file) && file.Sync();
    file.Close();
    ok = ok && qbase::ReplaceWithTemporary(temp, target);
    if (!ok) qbase::RemoveFile(temp);
  }
  if (!ok) {
    // The reason left by the write callback is read before the text is replaced by the full
    // message around it.
    const std::string reason = error->empty() ? std::string("the file could not be written") : *error;
    *error = "cannot write the drawing file " + (target.empty() ? std::string("(no name)") : target) + ": " + reason;
    return 0;
  }
  return 1;
}

}  // namespace fileio

int CMxBase::ckPushEnv() {
  m_envStack.push_back(m_env);
  return 1;
}

// Undoes the latest ckPushEnv. With an empty stack it gives 0 and leaves the environment
// unchanged.
int CMxBase::ckPopEnv() {
  if (m_envStack.empty()) return 0;
  m_env = m_envStack.back();
  m_envStack.pop_back();
  return 1;
}

// Entity records of the list.

namespace {

std::string Named(const CMxEnt& e, int index, const std::string& why) {
  return std::string("the ") + fileio::EntityName(e.ckType()) + " at index " + std::to_string(index) + ": " + why;
}

// Type byte, a length of the frame's width, the body, the length put back.
template <class Body>
void Framed(Out& out, unsigned type, bool wide, const CMxEnt& e, int index, Body body) {
  out.U8(type);
  const std::int64_t at = out.Pos();
  if (wide)
    out.U32(0);
  else
    out.U16(0);
  body();
  const std::int64_t end = out.Pos();
  const std::int64_t length = end - at - (wide ? 4 : 2);
  // A u16 cannot state more than 65535, so the write fails with a message instead of storing a
  // wrapped length. Testing ok() first keeps the reason of an earlier failure.
  if (out.ok() && !wide && length > 0xFFFF) {
    out.Fail(Named(e, index, "its record of " + std::to_string(length) + " bytes is longer than 65535"));
    return;
  }
  if (out.ok() && length > 0xFFFFFFFFLL) {
    out.Fail(Named(e, index, "its record is longer than 4 GiB"));
    return;
  }
  out.SeekTo(at);
  if (wide)
    out.U32(static_cast<std::uint32_t>(length));
  else
    out.U16(static_cast<unsigned>(length));
  out.SeekEnd();
}

void Report(const Out& out, const CMxEnt* e, int index, std::string* error) {
  if (!error) return;
  *error = out.error();
  if (error->empty()) *error = e ? Named(*e, index, "the file could not be written") : "the file could not be written";
}

}  // namespace

int CMxEntGrp::ckWrite(CKFile* file, std::string* error, CMxFont* oldFonts) {
  Out out(file);
  const int revision = m_pBase ? m_pBase->m_revision : 8;
  for (int i = 0; i < ckGetEntCn() && out.ok(); ++i) {
    CMxEnt* e = m_ents[static_cast<std::size_t>(i)];
    const int type = e->ckType();
    // Image entities get no record before revision 4.
    if (type == kTypeImgEnt && revision < 4) continue;
    // The entity's font may be changed for the time of the write. A value of 0 or more must be
    // handed back below, which happens even after a failed write, so the drawing keeps its own
    // fonts.
    const int saved = oldFonts ? ckModifyV4Font(e, oldFonts) : -1;
    if (type == kTypeSpline) {
      const auto* s = static_cast<const CMxSpline*>(e);
      // One spline can become several records, each in its own frame with a u16 length.
      for (const fileio::SplinePiece& p : fileio::SplinePieces(s->m_nKnots, s->m_form == 1))
        Framed(out, kTypeSpline, false, *e, i, [&] { fileio::WriteSplinePiece(out, *s, p, false); });
    } else {
      // Type 48 alone gets a u32 length here; the low byte of the type is what goes into the file.
      Framed(out, static_cast<unsigned>(type) & 0xFF, (type & 0xFF) == 48, *e, i,
             [&] { fileio::WriteNativeBody(out, *e); });
    }
    if (saved >= 0) ckModifyBakV4Font(e, &saved);
    // Flushing inside the loop, at the last entity, lets a late write error still be reported with
    // an entity's name and index.
    if (i + 1 == ckGetEntCn()) out.Flush();
    if (!out.ok()) Report(out, e, i, error);
  }
  return out.ok() ? 1 : 0;
}

// Unlike ckWrite, each entity gives exactly one record, splines included, and each length is a
// u32.
int CMxEntGrp::ckWriteMix(CKFile* file, std::string* error, int fontCheck) {
  Out out(file);
  for (int i = 0; i < ckGetEntCn() && out.ok(); ++i) {
    CMxEnt* e = m_ents[static_cast<std::size_t>(i)];
    const int saved = fontCheck ? ckModifyMixFont(e) : -1;
    Framed(out, static_cast<unsigned>(e->ckType()) & 0xFF, true, *e, i, [&] { fileio::WriteMixBody(out, *e); });
    if (saved >= 0) ckModifyBakMixFont(e, &saved);
    if (i + 1 == ckGetEntCn()) out.Flush();
    if (!out.ok()) Report(out, e, i, error);
  }
  return out.ok() ? 1 : 0;
}

// Puts type and body without a length in between. A range outside the list is refused before
// anything is written; first greater than last writes no records.
int CMxEntGrp::ckWriteMixEnts(CKFile* file, int first, int last, int) {
  if (last >= ckGetEntCn() || first < 0) return 0;
  Out out(file);
  for (int i = first; i <= last && out.ok(); ++i) {
    const CMxEnt& e = *m_ents[static_cast<std::size_t>(i)];
    out.U8(static_cast<unsigned>(e.ckType()) & 0xFF);
    fileio::WriteMixBody(out, e);
  }
  out.Flush();
  return out.ok() ? 1 : 0;
}

int CMxEntGrp::ckWriteMixEnts(CKFile* file, int n, const int* indexes, int) {
  // All indexes are checked before the first byte goes out, so a bad one leaves the file
  // untouched. Repeated indexes are allowed and give repeated records, in the order given.
  for (int k = 0; k < n; ++k)
    if (!indexes || indexes[k] < 0 || indexes[k] >= ckGetEntCn()) return 0;
  Out out(file);
  for (int k = 0; k < n && out.ok(); ++k) {
    const CMxEnt& e = *m_ents[static_cast<std::size_t>(indexes[k])];
    out.U8(static_cast<unsigned>(e.ckType()) & 0xFF);
    fileio::WriteMixBody(out, e);
  }
  out.Flush();
  return out.ok() ? 1 : 0;
}

}  // namespace ombrel
