// The OCR result dialog (template 347, "文字認識イメージ"): the window read, before and after
// recognition, over the global engine's line list. The user picks a line, corrects its text
// and font, may fix one character size for every line, chooses which lines teach the user
// dictionary, and may read the window again in another language or direction. Every edit
// acts on the engine's lines at once; OK hands them to the text road.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "qui/dialog.h"
#include "recognition/fontsize.h"
#include "recognition/ocrengine.h"

namespace quillarc {

// Control ids of template 347.
enum : unsigned {
  kOcrBefore = 3122,
  kOcrAfter = 3123,
  kOcrLineList = 3124,
  kOcrLineNumber = 3089,
  kOcrLearnLine = 3125,
  kOcrLearnAll = 3126,
  kOcrLearnNone = 3127,
  kOcrLineChange = 3606,
  kOcrLineEdit = 4045,
  kOcrLineUpdate = 4046,
  kOcrFont = 3031,
  kOcrSizeLock = 4055,
  kOcrSizeEdit = 4056,
  kOcrJapanese = 4047,
  kOcrAlphanumeric = 4048,
  kOcrJapaneseEnglish = 4054,
  kOcrHorizontal = 4050,
  kOcrVertical = 4051,
  kOcrReread = 4049,
  kOcrShowAll = 4057,
  kOcrShowChanged = 4058,
  kOcrShowZoom = 4059,
};

// The font height factor: the new-document paper's width over its height, both in pixels
// at the default resolution.
double OcrPaperRatio();
// trunc((h + 3) x ratio + 0.5): the font height of a line whose first character is h high.
int OcrLineFontHeight(double h);

class CDlgOcrResult : public qui::CDialog {
 public:
  explicit CDlgOcrResult(COcrEngine& engine = OcrEngine());

  bool OnInitDialog() override;
  void OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) override;

  // The handlers, as the controls call them.
  void OnSelectLine(int index);
  void OnLearnLine();
  void OnLearnAll();
  void OnLearnNone();
  void OnFont();
  void OnUpdateText();
  void OnSizeLock();
  void OnMode(unsigned id);
  void OnReread();
  void OnShow();
  // 3606: the current line's text and font in the line change dialog (its learn flag
  // shown in 3125 first); OK stores them into the line and reselects it.
  void OnLineChange();

  int CurrentLine() const { return m_current; }
  int Enlarged() const { return m_enlarge; }
  const QImage& AfterImage() const { return m_after; }
  // The font dialog the font buttons open, with the size list as the caller offers it; false
  // answers Cancel. The program installs its own; tests replace it.
  using FontChooser = bool (*)(qui::LOGFONT* font, FontSizeChoice size);
  static void SetFontChooser(FontChooser chooser);

 private:
  // Draws the after image with line k current; false when a line has no characters.
  bool DrawAfter(int k);
  void FillList();
  void ShowLineNumber();
  // Line index's text in the edit, its characters read unsure marked.
  void ShowLineText(int index);
  bool Checked(unsigned id) const;
  void Check(unsigned id, bool on);
  std::string EditText() const;

  COcrEngine& m_engine;
  double m_zoomFactor = 1.0;
  int m_enlarge = 0;
  int m_zoomTop = 0, m_zoomLeft = 0;
  double m_zoomHeight = 0, m_zoomWidth = 0;
  QImage m_after;
  COcrLineList* m_lines;
  qui::LOGFONT m_font;
  int m_current = 0;
};

// One line of the OCR result (template 350, "認識文字変更"): its text in edit 3128 and its
// font, chosen through the result dialog's font chooser with the size list disabled.
class CDlgOcrLineChange : public qui::CDialog {
 public:
  CDlgOcrLineChange() : qui::CDialog(350) {}
  bool OnInitDialog() override;
  void OnOK() override;

  qui::LOGFONT m_font;
  std::string m_text;
  std::vector<bool> m_unsure;  // per byte of m_text, marked in the field

 private:
  void OnFont();
};

}  // namespace quillarc
