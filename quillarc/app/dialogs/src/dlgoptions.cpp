/*
 * Runs the option dialogs, each of which edits its own copy of the settings, and puts accepted
 * copies back. COptionDialog gives them a common path: OnInitDialog fills the fields from the
 * copy, OK and Save go to End, and End calls the dialog's Exchange, which checks the fields and
 * moves them into the members. A false Exchange keeps the dialog open. CMainFrame::OnOptionDialog
 * then assigns the members to the shared settings, and after Save also writes them out. The
 * point-mode dialog differs: its OnOK assigns and writes by itself. The font and work-folder
 * choosers at the top serve these dialogs too.
 */
#include "dlgoptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstring>

#include "app/cmdmanager.h"
#include "app/document.h"
#include "qui/app.h"
#include "app/mainframe.h"
#include "dlgfile.h"
#include "dlglayer.h"
#include "qbase/files.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/displaycolors.h"
#include "shell/units.h"
#include "ui/framebars.h"

namespace quillarc {

namespace {

constexpr unsigned kMessageBadFolder = 50000, kMessageMaxBelowMin = 50002, kMessageBackgroundNextStart = 50212;

// Gives an empty string when the control is missing or is not a line edit.
QString ControlText(const qui::CWnd* dialog, unsigned id) {
  const auto* edit = qobject_cast<const QLineEdit*>(dialog->GetDlgItem(id));
  return edit ? edit->text() : QString();
}

// Sets the text by property name, so one function serves labels, edits and buttons; a group box
// keeps its caption under "title" instead.
void SetControlText(const qui::CWnd* dialog, unsigned id, const std::string& cp932) {
  if (QWidget* w = dialog->GetDlgItem(id))
    w->setProperty(w->inherits("QGroupBox") ? "title" : "text", qui::ToQt(cp932));
}

QComboBox* Combo(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QComboBox*>(dialog->GetDlgItem(id)); }

// The selection is set after the items are added, since an index beyond the items present would
// select nothing.
void FillList(const qui::CWnd* dialog, unsigned id, std::initializer_list<const char*> items, int selected) {
  if (QComboBox* list = Combo(dialog, id)) {
    for (const char* item : items) list->addItem(qui::ToQt(item));
    list->setCurrentIndex(selected);
  }
}

// Gives -1 when the list is missing or nothing is selected.
int ListIndex(const qui::CWnd* dialog, unsigned id) {
  const QComboBox* list = Combo(dialog, id);
  return list ? list->currentIndex() : -1;
}

// Two radio buttons of their own group: the first checked when first is set.
void PairRadios(const qui::CWnd* dialog, unsigned a, unsigned b, bool first) {
  // Radio buttons with the same parent exclude each other by default. The group confines this to
  // the two buttons, so a dialog can hold two independent pairs, as the colour dialog does. The
  // group belongs to the buttons' parent and is deleted with it.
  auto* ra = qobject_cast<QRadioButton*>(dialog->GetDlgItem(a));
  auto* rb = qobject_cast<QRadioButton*>(dialog->GetDlgItem(b));
  if (!ra || !rb) return;
  auto* group = new QButtonGroup(ra->parent());
  group->addButton(ra);
  group->addButton(rb);
  (first ? ra : rb)->setChecked(true);
}

// Selecting the whole text lets the next keystroke replace the refused value.
void FocusField(const qui::CWnd* dialog, unsigned id) {
  if (auto* edit = qobject_cast<QLineEdit*>(dialog->GetDlgItem(id))) {
    edit->setFocus();
    edit->selectAll();
  }
}

double Dpi() {
  double dpi = 0;
  GetDocumentDpi(&dpi);
  return dpi;
}

}  // namespace

// ---- font ----

bool ChooseFont(QWidget* parent, FontChoice* choice) {
  // The mapped name is kept for the comparison after the dialog closes, which tells whether the
  // user picked another face.
  const QString shownFamily = qui::MapFaceName(choice->face);
  QFont font(shownFamily);
  // Qt accepts only pixel sizes above 0, so a height of 0 becomes 1. A weight of 0 is likewise
  // raised to 100 on the next line.
  font.setPixelSize(std::max(1, choice->height));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(choice->weight, 100, 900)));
  font.setItalic(choice->italic);
  QFontDialog dialog(font, parent);
  // The lists and fields searched for below exist only in Qt's own dialog, not in a native one.
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  dialog.setOption(QFontDialog::ScalableFonts);
  // The toolkit's dialog makes its face, style and size lists (and their fields) in
  // this order; a label names its field as its buddy.
  const QList<QListView*> lists = dialog.findChildren<QListView*>();
  const QList<QLineEdit*> fields = dialog.findChildren<QLineEdit*>();
  // Bits 0, 1 and 2 of disable stand for face, style and size: a value of 5 turns off face and
  // size. The size tests keep the loop within the widgets actually found.
  for (int i = 0; i < 3 && i < lists.size() && i < fields.size(); ++i) {
    const bool off = (choice->disable >> i) & 1u;
    lists[i]->setDisabled(off);
    fields[i]->setDisabled(off);
  }
  if (choice->hideSize && lists.size() >= 3 && fields.size() >= 3) {
    lists[2]->hide();
    fields[2]->hide();
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->buddy() == fields[2]) label->hide();
  }
  // Taken before the dialog runs, to tell later whether the size was changed. A changed size is
  // converted from points to pixels: 12 points at 96 dots per inch is 12 * 96 / 72 = 16.
  const double shownPoints = dialog.currentFont().pointSizeF();
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  // The system's face name stays when the face it stands for was kept.
  if (chosen.family() != shownFamily) choice->face = qui::FromQt(chosen.family());
  // The toolkit's dialog chooses sizes in points: a size the user changed is taken in screen
  // pixels; one left alone keeps the pixel height it was shown from.
  if (chosen.pixelSize() > 0)
    choice->height = chosen.pixelSize();
  else if (!choice->hideSize && !(choice->disable & 4u) && chosen.pointSizeF() > 0 &&
           chosen.pointSizeF() != shownPoints)
    choice->height = std::max(1, qRound(chosen.pointSizeF() * dialog.logicalDpiY() / 72.0));
  choice->weight = chosen.weight();
  choice->italic = chosen.italic();
  return true;
}

// ---- work folder ----

bool ChooseWorkFolder(QWidget* parent, std::string* folder) {
  // Only returns the choice; storing it is left to the caller. On cancel the caller's string stays
  // untouched.
  CDlgWorkDir dialog(parent, WorkDirectory());
  if (dialog.exec() != QDialog::Accepted) return false;
  *folder = dialog.GetFolder();
  return true;
}

// ---- common ----

bool COptionDialog::OnInitDialog() {
  // Every length here is millimetres, whatever the display unit.
  if (QWidget* widget = GetWidget())
    for (QLabel* label : widget->findChildren<QLabel*>())
      if (label->text() == QStringLiteral("pixel")) label->setText(qui::ToQt(GetUnitName(kUnitMm)));
  // Save takes the same route as OK with another result, by which the caller knows to write the
  // settings as well.
  if (auto* save = qobject_cast<QPushButton*>(GetDlgItem(kOptionSave)))
    QObject::connect(save, &QPushButton::clicked, save, [this] { End(kOptionSave); });
  return true;
}

void COptionDialog::OnOK() { End(1); }

// A false Exchange leaves the dialog open, so the user can correct the field. Code after DoModal
// can therefore rely on checked members whenever the result is 1 or kOptionSave.
void COptionDialog::End(int result) {
  if (Exchange()) EndDialog(result);
}

// The limits depend on the drawing's resolution, so they are fetched anew for each read.
bool COptionDialog::ReadLength(unsigned id, double* out) const {
  double lo = 0, hi = 0;
  GetLengthInputRange(&lo, &hi, Dpi());
  return ReadNumber(id, lo, hi, out);
}

bool COptionDialog::ReadNumber(unsigned id, double lo, double hi, double* out) const {
  return qui::ReadNumberField(this, id, lo, hi, false, out);
}

// The output is written only on success, so a refused field leaves the caller's value as it was.
bool COptionDialog::ReadInteger(unsigned id, int lo, int hi, int* out) const {
  double v = 0;
  if (!qui::ReadNumberField(this, id, lo, hi, true, &v)) return false;
  *out = static_cast<int>(v);
  return true;
}

// Serves check boxes and radio buttons alike; a missing button counts as not checked.
bool COptionDialog::Checked(unsigned id) const {
  const auto* button = qobject_cast<const QAbstractButton*>(GetDlgItem(id));
  return button && button->isChecked();
}

// setChecked does not send clicked, so handlers tied to clicks do not run. Whoever sets a box here
// must also set the state of the fields that depend on it.
void COptionDialog::SetChecked(unsigned id, bool on) const {
  if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(on);
}

void COptionDialog::Enable(unsigned id, bool on) const {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(on);
}

// ---- point mode (390) ----

namespace {
// In the table below the bit is not the row number: kinds 9 has bits 0 and 3 set and so checks
// 3539 and 3537.
constexpr unsigned kSearchArea = 3533, kAngleStep = 3534;
// Check box and the point-kind bit it sets.
constexpr std::pair<unsigned, unsigned> kPointKinds[] = {{3535, 1}, {3536, 2}, {3537, 3}, {3538, 4}, {3539, 0}};
}  // namespace

CDlgPointModeSettings::CDlgPointModeSettings()
    : COptionDialog(390), m_copy(PointModeSetting()), m_lineDegree(GeneralSetting().lineDegree) {}

bool CDlgPointModeSettings::OnInitDialog() {
  COptionDialog::OnInitDialog();
  FillList(this, kSearchArea, {"大", "中", "小"}, m_copy.searchArea);
  ShowNumber(kAngleStep, m_lineDegree);
  for (auto [id, bit] : kPointKinds) SetChecked(id, (m_copy.kinds >> bit) & 1u);
  return true;
}

// The angle step has no practical limits; it only has to be a readable number. It is read first,
// so a refusal leaves the members unchanged.
bool CDlgPointModeSettings::Exchange() {
  double step = 0;
  if (!ReadNumber(kAngleStep, -1e300, 1e300, &step)) return false;
  m_lineDegree = step;
  m_copy.searchArea = ListIndex(this, kSearchArea);
  // Sets or clears just the five listed bits; other bits of kinds keep their value.
  for (auto [id, bit] : kPointKinds) {
    if (Checked(id))
      m_copy.kinds |= 1u << bit;
    else
      m_copy.kinds &= ~(1u << bit);
  }
  return true;
}

// Replaces the common path: the values are assigned and written at once, so OnOptionDialog has
// nothing to do with the result. The angle step belongs to the general settings, the other two
// values to the point-mode settings.
void CDlgPointModeSettings::OnOK() {
  if (!Exchange()) return;
  PointModeSettings& settings = PointModeSetting();
  settings.kinds = m_copy.kinds;
  settings.searchArea = m_copy.searchArea;
  GeneralSetting().lineDegree = m_lineDegree;
  WritePointModeSettings();
  EndDialog(1);
}

// ---- conversion mode (369) ----

namespace {
constexpr unsigned kCad = 3083, kMap = 3084, kHvCorrection = 3112, kSlope = 3088, kCadLength = 3090, kGap = 3114;
constexpr unsigned kPrecision = 3085, kMaxWidth = 3086, kDeleteRaster = 3110;
}  // namespace

CDlgConvertMode::CDlgConvertMode() : COptionDialog(369), m_copy(ConvertSetting()) {}

bool CDlgConvertMode::OnInitDialog() {
  COptionDialog::OnInitDialog();
  // Mode 0 checks the first button and any other value the second. From then on the click handlers
  // below keep m_copy.mode current, so Exchange does not read the buttons.
  PairRadios(this, kCad, kMap, m_copy.mode == 0);
  SetChecked(kHvCorrection, m_copy.cadHvCorrection);
  ShowNumber(kSlope, m_copy.cadSlopeTolerance);
  ShowNumber(kCadLength, m_copy.cadLength);
  SetChecked(kGap, m_copy.cadGap);
  ShowNumber(kPrecision, m_copy.mapPrecision);
  ShowNumber(kMaxWidth, m_copy.mapMaxLineWidth);
  SetChecked(kDeleteRaster, m_copy.deleteAfterConversion);
  for (auto [id, mode] : {std::pair{kCad, 0}, {kMap, 1}})
    if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id)))
      QObject::connect(radio, &QRadioButton::clicked, radio, [this, mode] {
        m_copy.mode = mode;
        ShowMode();
      });
  ShowMode();
  return true;
}

// Enables the fields of the chosen mode only: four for mode 0, two for mode 1. The check box for
// deleting the raster belongs to both and is left alone.
void CDlgConvertMode::ShowMode() {
  for (unsigned id : {kHvCorrection, kSlope, kCadLength, kGap}) Enable(id, m_copy.mode == 0);
  for (unsigned id : {kPrecision, kMaxWidth}) Enable(id, m_copy.mode == 1);
}

bool CDlgConvertMode::Exchange() {
  // The fields of the other mode are checked too, though they are disabled.
  ConvertSettings read = m_copy;
  // Reading stops at the first refused field. The values go into the local copy, so m_copy changes
  // only when all of them pass.
  if (!ReadNumber(kSlope, 0, 45, &read.cadSlopeTolerance) || !ReadLength(kCadLength, &read.cadLength) ||
      !ReadInteger(kPrecision, 1, 9, &read.mapPrecision) || !ReadLength(kMaxWidth, &read.mapMaxLineWidth))
    return false;
  read.cadHvCorrection = Checked(kHvCorrection);
  read.cadGap = Checked(kGap);
  read.deleteAfterConversion = Checked(kDeleteRaster);
  m_copy = read;
  return true;
}

// ---- text conversion (363) ----

namespace {
// Ids need to be unique only within one dialog: 3110 here is a different check box from the 3110
// of the conversion-mode dialog.
constexpr unsigned kAlignment = 3109, kSpace = 3111, kSizeGroup = 3095, kMinSize = 3115, kMaxSize = 3116;
constexpr unsigned kLearn = 3125, kDeleteText = 3110, kConfidenceCheck = 3139, kConfidence = 3130;
}  // namespace

CDlgConvertText::CDlgConvertText() : COptionDialog(363), m_copy(ConvertTextSetting()) {}

bool CDlgConvertText::OnInitDialog() {
  COptionDialog::OnInitDialog();
  char title[64];
  std::snprintf(title, sizeof title, "文字精度(%s)", GetUnitName(kUnitMm));
  SetControlText(this, kSizeGroup, title);
  ShowNumber(kAlignment, m_copy.alignmentRatio);
  ShowNumber(kSpace, m_copy.spaceRatio);
  ShowNumber(kMinSize, m_copy.minCharSize);
  ShowNumber(kMaxSize, m_copy.maxCharSize);
  SetChecked(kLearn, m_copy.learn);
  SetChecked(kDeleteText, m_copy.deleteRaster);
  SetChecked(kConfidenceCheck, m_copy.checkConfidence);
  ShowNumber(kConfidence, m_copy.confidenceThreshold);
  // Needed for the opening state, because setting the check box above does not run the click
  // handler that enables this field.
  Enable(kConfidence, m_copy.checkConfidence);
  if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kConfidenceCheck)))
    QObject::connect(check, &QCheckBox::clicked, check, [this](bool on) { Enable(kConfidence, on); });
  return true;
}

// Works on a local copy that replaces m_copy at the end, so a refusal halfway leaves no mixture of
// old and new values. The confidence value is checked even while its field is disabled.
bool CDlgConvertText::Exchange() {
  ConvertTextSettings read = m_copy;
  if (!ReadNumber(kAlignment, 0, 100, &read.alignmentRatio) || !ReadNumber(kSpace, 0, 100, &read.spaceRatio) ||
      !ReadLength(kMinSize, &read.minCharSize) || !ReadLength(kMaxSize, &read.maxCharSize) ||
      !ReadInteger(kConfidence, 0, 100, &read.confidenceThreshold))
    return false;
  // Equal sizes are accepted here; only a minimum above the maximum is refused.
  if (read.minCharSize > read.maxCharSize) {
    qui::MessageBoxId(kMessageMaxBelowMin, qui::MB_OK | qui::MB_ICONEXCLAMATION);
    FocusField(this, kMinSize);
    return false;
  }
  read.learn = Checked(kLearn);
  read.deleteRaster = Checked(kDeleteText);
  read.checkConfidence = Checked(kConfidenceCheck);
  m_copy = read;
  return true;
}

// ---- dimension shape (362) ----

namespace {
constexpr unsigned kTerminator = 3074, kTerminatorLength = 3075, kDistance = 3076, kExtension = 3077;
constexpr unsigned kMarker = 3117, kArrowAngle = 3118, kSlashAngle = 3119, kFontButton = 3031;
}  // namespace

CDlgDimensionShape::CDlgDimensionShape()
    : COptionDialog(362), m_copy(DimensionStyleSetting()), m_font(DimensionFont()) {}

bool CDlgDimensionShape::OnInitDialog() {
  COptionDialog::OnInitDialog();
  FillList(this, kTerminator, {"矢", "スラッシュ", "丸"}, m_copy.terminatorKind);
  ShowNumber(kTerminatorLength, m_copy.terminatorLength);
  ShowNumber(kDistance, m_copy.dimensionDistance);
  ShowNumber(kExtension, m_copy.extensionLength);
  ShowNumber(kMarker, m_copy.markerSize);
  ShowNumber(kArrowAngle, m_copy.arrowAngle);
  ShowNumber(kSlashAngle, m_copy.slashAngle);
  if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(kFontButton)))
    QObject::connect(button, &QPushButton::clicked, button, [this] { ChooseFont(); });
  return true;
}

// Edits m_font, this dialog's copy; the dimension font itself changes only when the whole dialog
// ends with OK or Save.
void CDlgDimensionShape::ChooseFont() {
  // The stored height can be negative while the font dialog needs a positive pixel size, so its
  // absolute value is passed. An accepted choice stores the height as positive.
  FontChoice choice{m_font.faceName, std::abs(m_font.height), m_font.weight, m_font.italic != 0};
  // While the text size is fixed the dimension texts take that size: the font's is not offered.
  choice.hideSize = TextSizeFixed() != 0;
  // The namespace is needed because the member function of the same name hides the free one.
  if (quillarc::ChooseFont(GetWidget(), &choice)) {
    // snprintf cuts a name that is too long for the array and still ends it with a zero.
    std::snprintf(m_font.faceName, sizeof m_font.faceName, "%s", choice.face.c_str());
    m_font.height = choice.height;
    m_font.weight = choice.weight;
    m_font.italic = choice.italic ? 1 : 0;
  }
  // These four fields get their fixed values whether the choice was accepted or cancelled.
  m_font.outPrecision = 0;
  m_font.clipPrecision = 0;
  m_font.quality = 1;
  m_font.pitchAndFamily = 1;
}

// The first three lengths may go down to 0, so only the upper limit of the length range is used
// for them. The marker size has to keep to the whole range, the arrow angle lies between 0 and
// 180, and the slash angle can be any readable number.
bool CDlgDimensionShape::Exchange() {
  double lo = 0, hi = 0;
  GetLengthInputRange(&lo, &hi, Dpi());
  DimensionStyle read = m_copy;
  if (!ReadNumber(kTerminatorLength, 0, hi, &read.terminatorLength) ||
      !ReadNumber(kDistance, 0, hi, &read.dimensionDistance) || !ReadNumber(kExtension, 0, hi, &read.extensionLength) ||
      !ReadLength(kMarker, &read.markerSize) || !ReadNumber(kArrowAngle, 0, 180, &read.arrowAngle) ||
      !ReadNumber(kSlashAngle, -1e300, 1e300, &read.slashAngle))
    return false;
  read.terminatorKind = ListIndex(this, kTerminator);
  m_copy = read;
  return true;
}

// ---- colours (367) ----

namespace {
constexpr unsigned kRasterSystem = 3287, kRasterLayer = 3289, kVectorSystem = 3288, kVectorLayer = 3291;
constexpr unsigned kSelectionColour = 3054, kGuideColour = 3057, kBackground = 3059;
}  // namespace

// The display colours store twice the colour number while the lists count from 0, so a stored 6
// selects item 3. OnOptionDialog doubles the items again when it puts them back.
CDlgColorSettings::CDlgColorSettings()
    : COptionDialog(367),
      m_copy(ColorOptionSetting()),
      m_selectionItem(DisplayColors().selectedFigureIndex / 2),
      m_guideItem(DisplayColors().guideLineIndex / 2),
      m_background(GetDarkBackground()) {}

bool CDlgColorSettings::OnInitDialog() {
  COptionDialog::OnInitDialog();
  PairRadios(this, kRasterSystem, kRasterLayer, m_copy.rasterFigureColor == 1);
  PairRadios(this, kVectorSystem, kVectorLayer, m_copy.vectorFigureColor == 1);
  for (auto [id, item] : {std::pair{kSelectionColour, m_selectionItem}, {kGuideColour, m_guideItem}}) {
    QComboBox* list = Combo(this, id);
    FillLayerColourList(list);
    if (list) list->setCurrentIndex(item);
  }
  FillList(this, kBackground, {"白色", "黒色"}, m_background);
  return true;
}

// Choices from buttons and lists need no range check, so this exchange cannot fail.
bool CDlgColorSettings::Exchange() {
  m_copy.rasterFigureColor = Checked(kRasterSystem) ? 1 : 0;
  m_copy.vectorFigureColor = Checked(kVectorSystem) ? 1 : 0;
  m_selectionItem = ListIndex(this, kSelectionColour);
  m_guideItem = ListIndex(this, kGuideColour);
  m_background = ListIndex(this, kBackground);
  return true;
}

// ---- filter size (328) ----

CDlgFilterSize::CDlgFilterSize()
    : COptionDialog(328), m_width(GeneralSetting().speckleWidth), m_height(GeneralSetting().speckleHeight) {}

bool CDlgFilterSize::OnInitDialog() {
  COptionDialog::OnInitDialog();
  SetControlText(this, 3102, "ﾌｨﾙﾀｻｲｽﾞ(mm)：");
  ShowNumber(3055, m_width);
  ShowNumber(3056, m_height);
  return true;
}

// Both sizes are read before either member changes, so a refused height does not leave a new width
// behind.
bool CDlgFilterSize::Exchange() {
  double width = 0, height = 0;
  if (!ReadLength(3055, &width) || !ReadLength(3056, &height)) return false;
  m_width = width;
  m_height = height;
  return true;
}

// ---- defaults (368) ----

namespace {
constexpr unsigned kResolution = 3035, kUnitList = 3268, kFolder = 3270, kFolderButton = 3272;
constexpr unsigned kFilterLabel = 3102, kTextLabel = 3103, kFilterWidth = 3055, kFilterHeight = 3056;
constexpr unsigned kTextMin = 3080, kTextMax = 3082, kEdge = 3091, kStandardPlot = 3489, kSurvey = 3525;
// The position of "m" in the unit list filled by OnInitDialog; the two must change together.
constexpr int kUnitMetreIndex = 2;

// "/work" becomes "/work/", while "/work/" and an empty string stay as they are.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The limit of 260 bytes includes the closing zero.
void StoreWorkFolder(const std::string& folder) { std::snprintf(WorkDirectory(), 260, "%s", folder.c_str()); }
}  // namespace

CDlgDefaultSettings::CDlgDefaultSettings()
    : COptionDialog(368),
      m_copy(GeneralSetting()),
      m_resolution(GetDefaultResolution()),
      m_unit(GetDisplayUnit()),
      // A folder written on Windows (a backslash root, a drive letter) is shown as this
      // system's path; in code page 932 its backslashes would read as yen signs.
      m_workFolder(qbase::SystemPath(qbase::NativePath(WorkDirectory()))) {}

bool CDlgDefaultSettings::OnInitDialog() {
  COptionDialog::OnInitDialog();
  SetControlText(this, kFilterLabel, "ﾌｨﾙﾀｻｲｽﾞ(mm)：");
  SetControlText(this, kTextLabel, "文字選択精度(mm)：");
  ShowNumber(kResolution, m_resolution);
  FillList(this, kUnitList, {"mm", "cm", "m", "inch", "pixel"}, m_unit);
  SetControlText(this, kFolder, m_workFolder);
  ShowNumber(kFilterWidth, m_copy.speckleWidth);
  ShowNumber(kFilterHeight, m_copy.speckleHeight);
  // The text sizes are kept in pixels but shown in millimetres; Exchange converts them back.
  ShowNumber(kTextMin, ConvertToMm(kUnitPixel, m_copy.selTextMin, Dpi()));
  ShowNumber(kTextMax, ConvertToMm(kUnitPixel, m_copy.selTextMax, Dpi()));
  SetChecked(kEdge, m_copy.edgeConvert);
  SetChecked(kStandardPlot, m_copy.standardPlot);
  // The survey box is visible only when surveySupport is 1, and only then does Exchange take over
  // its state.
  const bool survey = m_copy.surveySupport == 1;
  if (QWidget* check = GetDlgItem(kSurvey)) check->setVisible(survey);
  // A survey click switches the unit only; the fields are checked by OK and Save alone.
  auto surveyUnit = [this](bool on) {
    // Switching survey on selects metres and locks the unit list. m_unit is set by hand because
    // setCurrentIndex does not send activated. Switching it off only unlocks the list, and the
    // unit stays metres.
    if (on) {
      m_unit = kUnitMetreIndex;
      if (QComboBox* list = Combo(this, kUnitList)) list->setCurrentIndex(m_unit);
    }
    Enable(kUnitList, !on);
  };
  if (survey) {
    SetChecked(kSurvey, m_copy.surveyMode);
    surveyUnit(m_copy.surveyMode != 0);
  }
  if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kSurvey)))
    QObject::connect(check, &QCheckBox::clicked, check, surveyUnit);
  // The handler keeps m_unit current, so Exchange does not read the list.
  if (QComboBox* list = Combo(this, kUnitList))
    QObject::connect(list, &QComboBox::activated, list, [this](int index) { m_unit = index; });
  if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(kFolderButton)))
    QObject::connect(button, &QPushButton::clicked, button, [this] {
      // The folder chosen here is the work folder at once, even when this dialog is cancelled.
      std::string folder;
      if (!ChooseWorkFolder(GetWidget(), &folder)) return;
      StoreWorkFolder(folder);
      SetControlText(this, kFolder, folder);
    });
  return true;
}

// The resolution comes first because the limits of the other fields can depend on it. Everything
// is gathered in locals, and the members change only after the last check has passed.
bool CDlgDefaultSettings::Exchange() {
  GeneralSettings read = m_copy;
  double resolution = 0;
  if (!ReadNumber(kResolution, 30, 2000, &resolution)) return false;
  // Without a drawing the lengths are limited, and the text sizes kept in pixels, at the
  // resolution typed here.
  const double dpi = GetActiveDrawing() ? Dpi() : resolution;
  double lo = 0, hi = 0;
  GetLengthInputRange(&lo, &hi, dpi);
  double textMin = 0, textMax = 0;
  if (!ReadNumber(kFilterWidth, lo, hi, &read.speckleWidth) ||
      !ReadNumber(kFilterHeight, lo, hi, &read.speckleHeight) || !ReadNumber(kTextMin, lo, hi, &textMin) ||
      !ReadNumber(kTextMax, lo, hi, &textMax))
    return false;
  // A folder is accepted when it is not empty, is shorter than 260 bytes and can be made the
  // current directory. The test itself has that effect: the program's current directory is the new
  // folder from here on.
  const std::string folder = qui::FromQt(ControlText(this, kFolder));
  if (folder.empty() || folder.size() >= 260 || !QDir::setCurrent(qui::ToQt(folder))) {
    qui::MessageBoxId(kMessageBadFolder, qui::MB_OK);
    FocusField(this, kFolder);
    return false;
  }
  // Equal sizes are refused here, unlike in the text conversion dialog.
  if (textMax <= textMin) {
    qui::MessageBoxId(kMessageMaxBelowMin, qui::MB_OK | qui::MB_ICONEXCLAMATION);
    FocusField(this, kTextMin);
    return false;
  }
  // Uses the resolution that also gave the limits above. For example, 25.4 mm at 300 dots per inch
  // is 300 pixels.
  read.selTextMin = ConvertToPixel(kUnitMm, textMin, dpi);
  read.selTextMax = ConvertToPixel(kUnitMm, textMax, dpi);
  read.edgeConvert = Checked(kEdge);
  read.standardPlot = Checked(kStandardPlot);
  // Without survey support the hidden box says nothing, so the stored mode is kept.
  if (read.surveySupport == 1) read.surveyMode = Checked(kSurvey);
  m_copy = read;
  m_resolution = resolution;
  m_workFolder = WithSlash(folder);
  return true;
}

// ---- the commands ----

namespace {
constexpr unsigned kPointModeDialog = 33805, kColorDialog = 33806, kDefaultsDialog = 33807;
constexpr unsigned kDimensionDialog = 33809, kConvertDialog = 33810, kTextDialog = 33811;
constexpr unsigned kFilterSizeDialog = 33492, kWorkFolder = 33814;

// Runs a dialog whose copy goes back to the settings after OK or Save; Save also writes.
template <class Dialog, class Apply>
void RunAndApply(qui::CWnd* frame, void (*write)(), Apply apply) {
  // The dialog object outlives DoModal, so its members can still be read once the window has
  // closed. The copy is applied before write runs, because write gets no values and must find them
  // in the settings.
  Dialog dialog;
  const int result = dialog.DoModal(frame);
  if (result != 1 && result != kOptionSave) return;
  apply(dialog);
  if (result == kOptionSave) write();
}
}  // namespace

void CMainFrame::OnOptionDialog(unsigned id) {
  switch (id) {
    case kPointModeDialog: {
      // The result is not needed, since this dialog assigns and writes its settings in its own
      // OnOK.
      CDlgPointModeSettings dialog;
      dialog.DoModal(this);
      return;
    }
    case kColorDialog: {
      CDlgColorSettings dialog;
      const int result = dialog.DoModal(this);
      if (result != 1 && result != kOptionSave) return;
      CDisplayColors& colors = DisplayColors();
      ColorOptions& options = ColorOptionSetting();
      // Compared while the settings still hold the old values. If nothing differs, the case
      // returns without assigning, writing or redrawing.
      const bool background = dialog.m_background != GetDarkBackground();
      if (!background && dialog.m_copy.rasterFigureColor == options.rasterFigureColor &&
          dialog.m_copy.vectorFigureColor == options.vectorFigureColor &&
          dialog.m_selectionItem * 2 == colors.selectedFigureIndex && dialog.m_guideItem * 2 == colors.guideLineIndex)
        return;
      colors.selectedFigureIndex = dialog.m_selectionItem * 2;
      colors.guideLineIndex = dialog.m_guideItem * 2;
      options = dialog.m_copy;
      if (background) qui::MessageBoxId(kMessageBackgroundNextStart, qui::MB_OK | qui::MB_ICONEXCLAMATION);
      // The new background goes to the profile only: the running program keeps drawing (raster
      // colours, erasing, texts) for the background on screen until the next start.
      const int running = GetDarkBackground();
      // Set only while the settings are written, then put back. After a plain OK a changed
      // background is written too, because it takes effect only at the next start and would
      // otherwise be lost.
      SetDarkBackground(dialog.m_background);
      if (result == kOptionSave)
        WriteColorSettings();
      else if (background)
        WriteBackgroundColorSetting();
      SetDarkBackground(running);
      RedrawChildWindows(this, 1);
      return;
    }
    case kDefaultsDialog: {
      CDlgDefaultSettings dialog;
      // Remembered from before the dialog, so that the views are updated at the end only when the
      // survey mode has really changed.
      const int survey = GeneralSetting().surveyMode;
      const int result = dialog.DoModal(this);
      if (result == 1 || result == kOptionSave) {
        // The dialog's copy replaces the whole structure, so the support value in force is saved
        // here and put back after the assignment.
        const int surveySupport = GeneralSetting().surveySupport;
        // Has to be worked out before the assignment, after which both sides would be equal. The
        // size filter restarts only once the new sizes are in place.
        const bool filterChanged = GeneralSetting().speckleWidth != dialog.m_copy.speckleWidth ||
                                   GeneralSetting().speckleHeight != dialog.m_copy.speckleHeight;
        GeneralSetting() = dialog.m_copy;
        GeneralSetting().surveySupport = surveySupport;
        SetDefaultResolution(dialog.m_resolution);
        SetDisplayUnit(dialog.m_unit);
        StoreWorkFolder(dialog.m_workFolder);
        if (CImgPDoc* doc = GetActiveDrawing(); doc && filterChanged) doc->RestartSizeFilter();
        if (result == kOptionSave) WriteGeneralSettings();
      }
      if (GeneralSetting().surveyMode != survey)
        if (CImgPDoc* doc = GetActiveDrawing()) doc->UpdateAllViews(nullptr);
      return;
    }
    case kDimensionDialog:
      // The style and the font are two separate settings and are put back together, so cancelling
      // discards a newly chosen font as well.
      RunAndApply<CDlgDimensionShape>(this, WriteDimensionStyleSettings, [](const CDlgDimensionShape& d) {
        DimensionStyleSetting() = d.m_copy;
        DimensionFont() = d.m_font;
      });
      return;
    case kConvertDialog:
      RunAndApply<CDlgConvertMode>(this, WriteConvertSettings,
                                   [](const CDlgConvertMode& d) { ConvertSetting() = d.m_copy; });
      return;
    case kTextDialog:
      RunAndApply<CDlgConvertText>(this, WriteConvertTextSettings,
                                   [](const CDlgConvertText& d) { ConvertTextSetting() = d.m_copy; });
      return;
    case kFilterSizeDialog: {
      CDlgFilterSize dialog;
      const int result = dialog.DoModal(this);
      if (result != 1 && result != kOptionSave) return;
      GeneralSettings& settings = GeneralSetting();
      // Compared before the new sizes are assigned. A restart of the filter is requested only when
      // a drawing is active and a size has changed.
      const bool changed = settings.speckleWidth != dialog.m_width || settings.speckleHeight != dialog.m_height;
      settings.speckleWidth = dialog.m_width;
      settings.speckleHeight = dialog.m_height;
      if (CImgPDoc* doc = GetActiveDrawing(); doc && changed) doc->RestartSizeFilter();
      if (result == kOptionSave) WriteGeneralSettings();
      return;
    }
    // There is no separate Save here: an accepted folder is stored and written at once.
    case kWorkFolder: {
      std::string folder;
      if (!ChooseWorkFolder(GetWidget(), &folder)) return;
      StoreWorkFolder(folder);
      WriteWorkDirectorySetting(folder.c_str());
      return;
    }
    default: return;
  }
}

// Sends the command to the main window, so OnOptionDialog runs the dialog and the handling of its
// result exists only once.
void COpCmdManager::OnFilterSettings(unsigned) {
  if (qui::CWinApp* app = qui::AfxGetApp(); app && app->GetMainWnd()) app->GetMainWnd()->SendCommand(kFilterSizeDialog);
}

void CMainFrame::OnUpdateOptionDialog(qui::CCmdUI* ui) { ui->Enable(true); }

}  // namespace quillarc
