// Text typed into a box (33610): the base line's two ends and a height point give a
// rotated box, the text dialog takes the text while the box previews it, and "入力" adds
// the text figure in the box while "置換" also erases the raster inside the box, each as
// one undo step.
#pragma once

#include <memory>

#include "app/operate.h"
#include "figures/figtext.h"
#include "textdialogs.h"

namespace quillarc {

// The height point p moved square onto the base line s-e, on the side a quarter turn of
// the line reaches (up the page for a line running right); e itself for the other side.
CDPoint SquareHeightPoint(CDPoint s, CDPoint e, CDPoint p);

class COpTextInput : public VCKOperate {
 public:
  ~COpTextInput() override;
  // A running size filter is left first: its speckle selection would take only small
  // raster objects for the replace.
  int Start(CImgPDoc* doc, unsigned id) override;
  std::string GetName() const override { return "文字"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  // The command holds no figures of the list.
  void OnFiguresChanged() override {}

  // The dialog's text, size or font changed: the preview follows.
  void OnRefreshPreview();
  // The character height of the preview in device pixels (negative), 0 without text.
  int PreviewHeight(CDrawContext* context);

  CDPoint m_ptBox[5];
  int m_nBoxWidth = 0;
  int m_nBoxHeight = 0;
  CDlgTextInputReplace* m_pDialog = nullptr;
  LogFont m_lfPreview;
  CFigText m_text;

 private:
  CImgPView* View() const;
  void CompleteBox();
  // Adds the text in the box (and erases the raster inside it with replace).
  void Commit(bool replace, CBBox* box);
  int m_fixedPreviewHeight = 0;
};

}  // namespace quillarc
