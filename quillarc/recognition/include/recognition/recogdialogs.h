// The dialogs of the built-in character recognition: one doubtful character (351), one
// recognised string (329), all strings of a rectangle over the picture of the region (348)
// with the change of one string (349).
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "qui/dialog.h"
#include "qui/geometry.h"
#include "recognition/fontsize.h"
#include "shell/device.h"

class QLineEdit;

namespace quillarc {

inline constexpr unsigned kRecogStringDialog = 329;
inline constexpr unsigned kRecogImageDialog = 348;
inline constexpr unsigned kRecogCharChangeDialog = 349;
inline constexpr unsigned kCharUnitDialog = 351;

inline constexpr unsigned kCtrlRecogProgress = 3089;
inline constexpr unsigned kCtrlRecogText = 3087;
inline constexpr unsigned kCtrlRecogAbort = 3129;
inline constexpr unsigned kCtrlRecogFont = 3031;
inline constexpr unsigned kCtrlRecogSizeLock = 3229;
inline constexpr unsigned kCtrlRecogLockHeight = 3025;
inline constexpr unsigned kCtrlBeforePicture = 3122;
inline constexpr unsigned kCtrlAfterPicture = 3123;
inline constexpr unsigned kCtrlRecogList = 3124;
inline constexpr unsigned kCtrlRecogChange = 3606;
inline constexpr unsigned kCtrlLearnGroup = 3135;
inline constexpr unsigned kCtrlLearnCurrent = 3125;
inline constexpr unsigned kCtrlLearnAll = 3126;
inline constexpr unsigned kCtrlLearnNone = 3127;
inline constexpr unsigned kCtrlChangeText = 3128;
inline constexpr unsigned kCtrlUnitChar = 3133;
inline constexpr unsigned kCtrlUnitAngle = 3131;
inline constexpr unsigned kCtrlUnitConfidence = 3130;
inline constexpr unsigned kCtrlUnitIgnore = 3137;

// The background of a character the recogniser read unsure, in the fields that show a reading.
inline constexpr QRgb kUnsureBackground = 0xFFFFD24D;
// Gives the characters of the field's text (CP932, as read) with a byte marked unsure that
// background; the marks go when the user edits the text.
void MarkUnsure(QLineEdit* field, const std::string& text, const std::vector<bool>& unsure);

// The font of new recognised texts: 10 high, weight 400, Shift-JIS, "ＭＳ ゴシック".
LogFont RecognitionFont();
// The font dialog of the recognition dialogs: scalable faces, started from the font; on OK
// its face, weight and slant (and, with the size free, its height), with the precisions,
// quality and pitch reset. False on Cancel, the font unchanged.
using RecognitionFontChooser = bool (*)(QWidget* parent, LogFont* font, FontSizeChoice size);
void SetRecognitionFontChooser(RecognitionFontChooser chooser);
bool ChooseRecognitionFont(QWidget* parent, LogFont* font, FontSizeChoice size);

// ---- one character ----
class CDlgCharUnit : public qui::CDialog {
 public:
  CDlgCharUnit() : qui::CDialog(kCharUnitDialog) {}
  void SetCharUnitValues(double angle, int confidence, const QImage* picture, const std::string& text, int flags);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) override;

  int m_flags = 0;  // 1: the character cannot be edited, 2: the angle cannot
  const QImage* m_picture = nullptr;
  double m_angle = 0.0;
  std::string m_char;  // CP932, at most one character
  int m_confidence = 0;
};

// The angle (degrees) and confidence of the next character shown; the dialog's angle after.
double& PendingCharAngle();
int& PendingCharConfidence();

// The character drawn by the two drawers (first in display colour 0, second in 4) into a
// white 200 x 200 picture and shown: 1 OK, 0 Cancel, -1 "無視". The dialog's character
// comes back in text.
using CharDrawer = std::function<void(int width, int height, void (*run)(int x1, int x2, int y))>;
int ShowCharUnitDialog(CharDrawer first, CharDrawer second, std::string* text, int flags);

// ---- one recognised string ----
class CDlgRecogString : public qui::CDialog {
 public:
  CDlgRecogString();
  void SetProgress(int total, int current);
  // With the bytes of the text the recogniser read unsure, marked for the user to look at.
  void SetText(const std::string& text, int height, std::vector<bool> unsure = {});
  bool OnInitDialog() override;
  void OnOK() override;

  LogFont m_font;
  std::string m_progress;
  double m_lockHeight;
  int m_sizeLock;
  std::string m_text;  // CP932
  std::vector<bool> m_unsure;  // per byte of m_text
};

// ---- the strings of a rectangle ----
class CDlgRecogImage : public qui::CDialog {
 public:
  CDlgRecogImage() : qui::CDialog(kRecogImageDialog) {}
  void SetImages(int width, int height, const QImage* before, const QImage* strings);
  // Copies the strings (with the bytes read unsure, per string); every learn flag starts at the
  // learning switch. 0 for no string.
  int SetCharacters(int count, const std::vector<qui::CPoint>& points, const std::vector<LogFont>& fonts, char** texts,
                    const double* heights, std::vector<std::vector<bool>> unsure = {});
  bool OnInitDialog() override;
  void OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) override;

  // 1 all learn, 2 none, 0 some.
  int LearnState() const;

  int m_width = 0, m_height = 0;
  const QImage* m_before = nullptr;
  QImage m_strings;
  QImage m_after;
  std::vector<qui::CPoint> m_points;
  std::vector<LogFont> m_fonts;
  std::vector<std::string> m_texts;
  std::vector<int> m_learn;
  std::vector<double> m_heights;
  std::vector<std::vector<bool>> m_unsure;

 private:
  int Selected() const;
  void ShowEntry(int i);
  void ShowLearnFlags(int i);
  void RebuildStrings();
  void DrawAfter(int i);
  void ChangeSelected();
};

class CDlgRecogCharChange : public qui::CDialog {
 public:
  CDlgRecogCharChange() : qui::CDialog(kRecogCharChangeDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  LogFont m_font;
  std::string m_text;
  std::vector<bool> m_unsure;  // per byte of m_text, marked in the field
};

}  // namespace quillarc
