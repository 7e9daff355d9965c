/*
 * Places a picture in a drawing as an entity and leaves loading, turning and painting of the
 * pixels to a registered library and its picture objects. The entity itself keeps the lower left
 * corner, a scale and m_reg, the region that follows from them and the picture size. ckDraw uses
 * m_reg as it stands, so ckCalReg2D has to run after a change of origin, scale or picture.
 */
#include "ombrel/image.h"

#include <cmath>
#include <cstring>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/file.h"
#include "ombrel/geometry.h"
#include "ombrel/transform.h"

namespace ombrel {

namespace {

// Borrowed, not owned: it must stay alive while pictures are being loaded. While it is null,
// _IsMonoImage returns 0 and _Load returns null.
CzvImage::Library* g_library = nullptr;

double ScaleOf(const CMxBase* db, double scale) {
  double s = 1.0;
  if (db) db->m_env.ckGetPScale(&s, nullptr);
  return db ? s * scale : scale;
}

}  // namespace

void CzvImage::s_SetLibrary(Library* library) { g_library = library; }

int CzvImage::_IsMonoImage(const char* path, int* value) {
  *value = 0;
  return g_library ? g_library->IsMonoImage(path, value) : 0;
}

std::unique_ptr<CzvImage> CzvImage::_Load(CKFile* file, int value, int result) {
  return g_library ? g_library->Load(file, value, result) : nullptr;
}

CMxImgEnt::CMxImgEnt(const CMxImgEnt& other) : CMxEnt(other) { *this = other; }

CMxImgEnt& CMxImgEnt::operator=(const CMxImgEnt& other) {
  if (this == &other) return *this;
  CMxEnt::operator=(other);
  m_origin = other.m_origin, m_scale = other.m_scale, m_over = other.m_over, m_reg = other.m_reg;
  // Each entity owns its picture, so turning or mirroring one does not go through to the other.
  m_picture = other.m_picture ? other.m_picture->Duplicate() : nullptr;
  return *this;
}

void CMxImgEnt::Clear() {
  m_picture.reset();
  m_origin = {}, m_reg = CKDReg2D(), m_scale = 1.0;
}

// part selects what is loaded: 0 the attributes, 1 the over flag, -1 both.
void CMxImgEnt::ckLoadDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part == -1 || part == 1) m_over = db->m_def.ckGetDefOleInf() == 2 ? 1 : 0;
}

void CMxImgEnt::ckSaveDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckSaveDefAttr(db);
}

void CMxImgEnt::ckScale(tagDVT2D centre, double factor, CMxBase*) {
  _kScaleVt2D(&m_origin, centre, factor);
  m_scale *= factor;
}

// The region grows right and up from m_origin; without a picture it is that single point. A width
// of 200 with m_scale 0.5 and a drawing scale of 2 gives 200 units.
void CMxImgEnt::ckCalReg2D(CKDReg2D* region, CMxBase* db) {
  m_reg.kInit(&m_origin);
  if (m_picture) {
    const double f = ScaleOf(db, m_scale);
    m_reg.xmax = m_origin.x + m_picture->Width() * f;
    m_reg.ymax = m_origin.y + m_picture->Height() * f;
  }
  if (region) *region = m_reg;
}

int CMxImgEnt::ckGetReg2D(CKDReg2D* region) {
  if (!region || !m_picture) return 0;
  // A region without extent counts as not yet calculated; the negated comparisons catch NaN as
  // well.
  if (!(m_reg.dx() > 0.0) || !(m_reg.dy() > 0.0)) ckCalReg2D(nullptr, nullptr);
  *region = m_reg;
  return 1;
}

// With a picture, out needs room for four points, otherwise for one. A null out just asks for the
// count.
int CMxImgEnt::ckGetFeatureVts(tagDVT2D* out) const {
  if (!m_picture) {
    if (out) *out = m_origin;
    return 1;
  }
  if (out) m_reg.kGetVt4(out);
  return 4;
}

int CMxImgEnt::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  return OnePointDrawExVts(m_origin, out, count);
}

tagDVT2D* CMxImgEnt::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  return OnePointPaFeatureVts(m_origin, count, closed);
}

// Turns the picture and moves the middle of its region about centre, then derives the origin from
// the middle. The region is recalculated after the turn because the picture's size may have
// changed. A 4 by 2 picture at (0, 0) turned by 90 degrees about (0, 0) has its middle go from (2,
// 1) to (-1, 2); if it is now 2 by 4, the origin becomes (-2, 0).
void CMxImgEnt::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  if (!m_picture || (std::fabs(sine) < 0.0001 && std::fabs(cosine - 1) < 0.0001)) return;
  ckCalReg2D(nullptr, db);
  tagDVT2D m{m_origin.x + m_reg.dx() / 2, m_origin.y + m_reg.dy() / 2};
  m_picture->Rotate(&sine, &cosine);
  _kRotateVt2D(m, &m, centre, sine, cosine);
  ckCalReg2D(nullptr, db);
  m_origin = {m.x - m_reg.dx() / 2, m.y - m_reg.dy() / 2};
  ckCalReg2D(nullptr, db);
}

void CMxImgEnt::ckMirror(const tagDVT2D* p, double sine, double cosine, CMxBase* db) {
  if (!p) return;
  // Mirrors a point about the line through p at the angle of (sine, cosine).
  auto mirror = [&](tagDVT2D q) {
    const double dx = q.x - p->x, dy = q.y - p->y;
    // Cosine and sine of twice the angle of the line. For a horizontal line through (0, 0) they
    // are 1 and 0, so (3, 2) goes to (3, -2).
    const double c2 = cosine * cosine - sine * sine, s2 = 2 * sine * cosine;
    return tagDVT2D{p->x + c2 * dx + s2 * dy, p->y + s2 * dx - c2 * dy};
  };
  if (!m_picture) {
    m_origin = mirror(m_origin);
    return;
  }
  ckCalReg2D(nullptr, db);
  const tagDVT2D half{m_reg.dx() / 2, m_reg.dy() / 2};
  // The pixels can only be flipped along their own axes, so the flip nearer to the line is used,
  // while the middle is mirrored exactly.
  std::fabs(cosine) > std::fabs(sine) ? m_picture->MirrorTopBottom() : m_picture->MirrorLeftRight();
  const tagDVT2D c = mirror({m_origin.x + half.x, m_origin.y + half.y});
  m_origin = {c.x - half.x, c.y - half.y};
}

// The present picture is replaced only once the new one has loaded, so a return of 0 leaves the
// entity unchanged.
int CMxImgEnt::LoadImageObjectFile(const char* path, CMxBase* db) {
  int value = 0;
  const int result = CzvImage::_IsMonoImage(path, &value);
  if (!result || !value) return 0;
  CKStdFile file;
  if (!file.Open(path, "rb")) return 0;
  std::unique_ptr<CzvImage> picture = CzvImage::_Load(&file, value, result);
  if (!picture) return 0;
  m_picture = std::move(picture);
  ckCalReg2D(nullptr, db);
  return 1;
}

int CMxImgEnt::ckDraw(CKDC* dc) {
  const int left = kRoundDC(m_reg.xmin * dc->m_scaleX + dc->m_originX);
  const int right = kRoundDC(m_reg.xmax * dc->m_scaleX + dc->m_originX);
  const int top = kRoundDC(m_reg.ymax * dc->m_scaleY + dc->m_originY);
  const int bottom = kRoundDC(m_reg.ymin * dc->m_scaleY + dc->m_originY);
  const bool printing = dc->ckIsPrinting();
  if (!(dc->m_mode & 2) && m_picture && dc->m_pDC && m_picture->PixelWidth() && m_picture->PixelHeight()) {
    const int w = right - left, h = bottom - top;
    // Device pixels per picture pixel: 200 device pixels for a picture 100 wide gives 2. The test
    // above keeps the divisors from being zero.
    const double fx = double(w) / m_picture->PixelWidth(), fy = double(h) / m_picture->PixelHeight();
    // Colour 0 and colours beyond the table draw as colour 1.
    const int color = m_attr.m_color >= 1 && m_attr.m_color <= kColorCount ? m_attr.m_color : 1;
    COLORREF foreground = CKUi::sm_rgbs[color - 1], background = CKUi::sm_rgbBkg;
    if (printing) {
      // On paper a black background turns white, and a white foreground then has to turn black or
      // it would vanish.
      if (background == 0) {
        background = 0xFFFFFF;
        if (foreground == 0xFFFFFF) foreground = 0;
      }
      if (CKUi::sm_iBlackWhite) foreground = 0;
    }
    // Monochrome pictures go straight to a printer as well: the device takes the stretched
    // picture as it is, so no one-bit staging bitmap is made first.
    m_picture->Draw(dc->m_pDC, left, top, fx, fy, foreground, background);
  }
  if (ckIsCLine()) {
    const CMxBase* db = dc->m_pBase;
    dc->_ckSelectDrawPen(m_attr.m_colorC - 1, 3, db ? db->m_env.m_clineLType - 1 : 0);
    tagDVT2D box[4];
    m_reg.kGetVt4(box);
    dc->_ckDrawBox(box);
  }
  if (printing) return 1;
  ckDrawAttr(dc, dc->m_pBase, 1);
  // With bit 2 of the mode set, the picture is replaced by its outline; the fifth point closes the
  // frame.
  if ((dc->m_mode & 2) && dc->m_pDC) {
    const CPoint frame[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    dc->m_pDC->Polyline(frame, 5);
  }
  return 1;
}

// Writes a fixed header, a four-byte length and the picture data. The length is known only
// afterwards, so a zero holds its place and is overwritten at the end. Without a picture, kind and
// length both stay 0.
int CMxImgEnt::_ckWrite(CKFile* file) const {
  if (!file) return 0;
  bool ok = true;
  // After the first failure the later writes are skipped, so ok needs testing only once per group.
  auto put = [&](const void* p, std::size_t n) { ok = ok && file->Write(p, n); };
  const std::int16_t kind = static_cast<std::int16_t>(m_picture ? m_picture->Kind() : 0);
  std::uint32_t length = 0;
  put(&kind, 2);
  put(&m_origin.x, 8), put(&m_origin.y, 8);
  put(&m_scale, 8);
  put(&m_over, 4);
  const std::int64_t lengthAt = file->GetPosition();
  put(&length, 4);
  if (!m_picture || !ok) return ok ? 1 : 0;
  const std::int64_t dataAt = file->GetPosition();
  // Cutting the file here makes its end the end of the picture data, from which the length is
  // measured; bytes that stood after this position are lost.
  ok = file->SetLength(dataAt) && m_picture->Write(file);
  const std::int64_t end = file->GetLength();
  if (!ok || end < dataAt || end - dataAt > 0xFFFFFFFFLL) return 0;
  length = static_cast<std::uint32_t>(end - dataAt);
  ok = file->Seek(lengthAt, CKFile::begin);
  put(&length, 4);
  // Goes back to the end so that the next record follows the picture data and does not overwrite
  // it.
  return ok && file->Seek(end, CKFile::begin) ? 1 : 0;
}

}  // namespace ombrel
