// Pictures of the image library that raster image entities hold (CzvImage), and the raster
// image entity itself (CMxImgEnt, type 55): a picture anchored at its lower-left corner,
// scaled by the entity and the drawing's print scale, drawn under or over the vectors.
// The library's picture classes are installed by the host (s_SetLibrary).
#pragma once

#include <memory>

#include "ombrel/dc.h"
#include "ombrel/object.h"
#include "ombrel/region.h"

namespace ombrel {

class CKFile;

class CzvImage {
 public:
  virtual ~CzvImage() = default;
  virtual std::unique_ptr<CzvImage> Duplicate() const = 0;
  // 100 for a monochrome picture.
  virtual int Kind() const = 0;
  virtual int IsValid() const = 0;
  virtual unsigned PixelWidth() const = 0;
  virtual unsigned PixelHeight() const = 0;
  // Millimetres at scale 1.
  virtual double Width() const = 0;
  virtual double Height() const = 0;
  // Left for right (an axis nearer the vertical), and top for bottom.
  virtual void MirrorLeftRight() = 0;
  virtual void MirrorTopBottom() = 0;
  // Turns the pixels; width and height change with them.
  virtual void Rotate(const double* sine, const double* cosine) = 0;
  virtual int Reverse() = 0;
  // Stretched by the factors with its left-top corner at the device point.
  virtual void Draw(CDC* dc, int left, int top, double fx, double fy, COLORREF foreground, COLORREF background) const = 0;
  // Appends the picture's data; false when it cannot be written.
  virtual bool Write(CKFile* file) const = 0;

  class Library {
   public:
    virtual ~Library() = default;
    // Whether the library reads the file: a result and a value passed on to Load (0 when not).
    virtual int IsMonoImage(const char* path, int* value) = 0;
    virtual std::unique_ptr<CzvImage> Load(CKFile* file, int value, int result) = 0;
  };
  static void s_SetLibrary(Library* library);
  static int _IsMonoImage(const char* path, int* value);
  static std::unique_ptr<CzvImage> _Load(CKFile* file, int value, int result);
};

enum : int { kTypeImgEnt = 55 };

class CMxImgEnt : public CMxEnt {
 public:
  CMxImgEnt() = default;
  // Copies own their picture (a duplicate), so that each is deleted once.
  CMxImgEnt(const CMxImgEnt& other);
  CMxImgEnt& operator=(const CMxImgEnt& other);

  int ckType() const override { return kTypeImgEnt; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  int ckIsUnder() const { return m_over == 0; }
  int ckGetImgOver() const override { return m_over; }
  void Clear();
  void ckLoadDef(CMxBase* db, int part) override;
  void ckSaveDef(CMxBase* db, int part) override;
  void ckMove(double dx, double dy) override { m_origin.x += dx, m_origin.y += dy; }
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void ckMirror(const tagDVT2D* p, double sine, double cosine, CMxBase* db);
  // The entity's own mirror serves the virtual entries too: the base's turn, reflect and
  // turn back would turn the pixels twice and mirror nothing.
  void ckMirror(tagDVT2D p, double sine, double cosine, CMxBase* db) override { ckMirror(&p, sine, cosine, db); }
  void _ckMirrorY(tagDVT2D p, CMxBase* db) override { ckMirror(&p, 1.0, 0.0, db); }
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  int IsImageValid() const { return m_picture && m_picture->IsValid(); }
  int IsMonoImage() const { return m_picture && m_picture->Kind() == 100; }
  int Reverse() { return m_picture ? m_picture->Reverse() : 0; }
  // 0 (the picture kept) when the library refuses the file or it cannot be read.
  int LoadImageObjectFile(const char* path, CMxBase* db);
  int ckDraw(CKDC* dc) override;
  // The picture record: kind, origin, scale, over flag, data length and data; 0 for a null
  // file or a write that fails.
  int _ckWrite(CKFile* file) const;

  tagDVT2D m_origin;
  double m_scale = 1.0;
  std::int32_t m_over = 0;
  std::unique_ptr<CzvImage> m_picture;
  CKDReg2D m_reg;
};

}  // namespace ombrel
