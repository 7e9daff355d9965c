// The size dialogs: a page's layout in the display unit (370), an image's size in
// millimetres and pixels (374) and the new paper and resolution of all layers (375).
#pragma once

#include "dlgpage.h"

namespace quillarc {

// Width and height edits in millimetres beside a keep-aspect box (3028): leaving the
// width edit takes the width (and with the box on sets height = width x ratio), leaving
// the height edit with the box on sets width = height / ratio, switching the box on sets
// height = width x ratio; after each the pixel size follows at the resolutions,
// trunc(dpi / 25.4 x mm).
class AspectFields {
 public:
  struct Sizes {
    double* widthMm;
    double* heightMm;
    double* widthPixels;
    double* heightPixels;
    const double* ratio;  // height / width
    const double* dpiX;
    const double* dpiY;
  };
  AspectFields(unsigned widthId, unsigned heightId, Sizes sizes)
      : widthId_(widthId), heightId_(heightId), sizes_(sizes) {}
  // The edits show the sizes and follow each other from now on.
  void Connect(COptionDialog* dialog);

 private:
  bool Keeping() const;
  void Show() const;
  void UpdatePixels() const;
  unsigned widthId_, heightId_;
  Sizes sizes_;
  COptionDialog* dialog_ = nullptr;
};

// The page layout: paper, orientation, free size (whole numbers) and margins, all in the
// display unit while shown. OK and Save (3019) check that the margins leave some of the
// page and hand every value back in millimetres.
class CDlgPageLayout : public CPaperDialog {
 public:
  CDlgPageLayout();
  bool OnInitDialog() override;
  // Sizes in millimetres, stored in the display unit (the free values cut to whole numbers).
  void SetValues(int paper, double freeFirst, double freeSecond, int orientation, double left, double right, double top,
                 double bottom);

  double m_marginBottom = 0, m_marginLeft = 0, m_marginRight = 0, m_marginTop = 0;

 private:
  bool Exchange() override;
  bool ReadFree(unsigned id, double* out) const override;
};

// An image's size: width and height in millimetres from its pixels and resolutions, the
// pixel size following the millimetres typed. The resolutions are shown, not edited.
class CDlgImageSize : public COptionDialog {
 public:
  CDlgImageSize();
  bool OnInitDialog() override;

  int m_keepAspect = 0;
  double m_heightMm = 0, m_widthMm = 0;
  double m_widthPixels = 0, m_heightPixels = 0;
  int m_unit = 0;
  double m_ratio = 1.0;  // height / width
  double m_dpiX = 200.0, m_dpiY = 200.0;

 private:
  bool Exchange() override;
  AspectFields fields_;
};

// All layers to a new paper and resolution: a paper size with its orientation, or a free
// width and height in millimetres (m_freeFirst, m_freeSecond) with the keep-aspect box.
class CDlgResize : public CPaperDialog {
 public:
  CDlgResize();
  bool OnInitDialog() override;

  double m_ratio = 1.0;  // height / width
  int m_keepAspect = 1;
  double m_widthPixels = 0, m_heightPixels = 0;
  double m_dpiX = 200.0, m_dpiY = 200.0;

 private:
  bool Exchange() override;
  bool ReadFree(unsigned id, double* out) const override;
  void OnPaper(int code) override;
  void EnableFor(int code) const;
  AspectFields fields_;
};

}  // namespace quillarc
