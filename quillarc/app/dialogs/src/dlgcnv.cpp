/*
 * Puts up the dialogs that set how drawings are converted to DXF, DWG, PIW or text: one for layer
 * widths and colours, a save dialog with an extra panel for one output, and one that converts a
 * list of files into a folder. They work on the shared CurrentCnvParams(): the dialogs copy it
 * into members when built or after a parameter file is loaded, and write it back once the fields
 * validate. Lengths lie there in pixels and are shown in millimetres or inches, so
 * ConversionResolution() must be set before a dialog converts them. The layer dialog is opened
 * from the other two and takes the resolution they left there.
 */
#include "dlgcnv.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <climits>
#include <cstdio>
#include <utility>

#include "app/app.h"
#include "dlglayer.h"
#include "exchange/cnvsettings.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qui/app.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/propsheet.h"
#include "qui/text.h"
#include "shell/linetables.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {
namespace {

constexpr unsigned kLayerTemplate = 316, kSingleTemplate = 314, kMultiTemplate = 317;
// The control ids are not consecutive, so three parallel tables map width class n to its edit,
// unit label and colour list. Loops run to kWidthClassCount, which must not exceed the 16 entries.
constexpr unsigned kWidthEdits[16] = {3153, 3154, 3155, 3156, 3157, 3158, 3159, 3160,
                                      3179, 3183, 3185, 3187, 3189, 3190, 3191, 3193};
constexpr unsigned kWidthUnits[16] = {3161, 3162, 3163, 3164, 3165, 3166, 3167, 3168,
                                      3194, 3196, 3197, 3199, 3201, 3203, 3205, 3207};
constexpr unsigned kColourLists[16] = {3169, 3170, 3171, 3172, 3173, 3174, 3175, 3176,
                                       3209, 3211, 3213, 3215, 3217, 3219, 3221, 3223};
constexpr unsigned kSepArc = 3177, kSepArrow = 3180;
// Controls shared by the single-file panel and the continuous output.
constexpr unsigned kVectOnly = 3148, kMillimetres = 3150, kInches = 3151, kLayerSettings = 3152;
constexpr unsigned kParamPath = 3206, kParamLoad = 3208, kParamSave = 3210;
constexpr unsigned kLayerMode = 3479, kLayerNames = 3482, kImageName = 3484, kBlocks = 3485;
constexpr unsigned kPolyCut = 3498, kPolyCutNum = 3499;
// The continuous output's own.
constexpr unsigned kRegister = 3222, kRemove = 3224, kInputCount = 3225, kInputList = 3192;
constexpr unsigned kFolderEdit = 3227, kBrowse = 3228, kOutputList = 3226, kOutputKind = 3146, kUnitList = 3149;
constexpr unsigned kCad = 3182, kMap = 3184, kSmooth = 3186, kMaxWidth = 3188, kMaxWidthUnit = 3218;
constexpr unsigned kFilter = 3212, kFilterWidth = 3178, kFilterHeight = 3181, kFilterWidthUnit = 3214,
                   kFilterHeightUnit = 3216, kConvert = 3204;
constexpr unsigned kMessageBadName = 50035, kMessageOverwrite = 50204, kMessageTitle = 50206, kMessageBadFolder = 50028;
// The position in this table is the value stored in CNVTYPE; position 3, the split by line width,
// is the one that makes the layer settings available.
constexpr const char* kLayerModes[4] = {"単一ﾚｲﾔ", "ﾚｲﾔ名分割", "要素分割", "線幅分割"};
// Indexed by the one-based filter index minus 1, so the order must follow kSingleOutputFilter:
// filter 5 gives entry 4, ".piw".
constexpr const char* kSingleExtensions[6] = {".dxf", ".dwg", ".dxf", ".dwg", ".piw", ".txt"};
constexpr const char* kInputFilter =
    "TIFF ﾌｧｲﾙ(*.tif)|*.tif|TIFF ﾌｧｲﾙ(*.tiff)|*.tiff|QuillarchV4 ﾌｧｲﾙ (*.rvx)|*.rvx|QuillarchV3 ﾌｧｲﾙ "
    "(*.rvz)|*.rvz|QuillarchV2 ﾌｧｲﾙ (*.rvd)|*.rvd|CALS G4 ﾌｧｲﾙ (*.cg4)|*.cg4|G3 ﾌｧｲﾙ(*.g3)|*.g3|G4 ﾌｧｲﾙ "
    "(*.g4)|*.g4|BoeingBedmics ﾌｧｲﾙ (*.B4)|*.B4|RunLenght G4 ﾌｧｲﾙ (*.rnl)|*.rnl|CImageCorp ﾌｧｲﾙ(*.dsi)|*.dsi|"
    "JEDMICS Tiled G4 ﾌｧｲﾙ (*.c4)|*.c4|FileET ﾌｧｲﾙ (*.img)|*.img|PC Paint ﾌｧｲﾙ(*.pcx)|*.pcx|Image Systems "
    "RunLenght ﾌｧｲﾙ (*.rlc)|*.rlc|Fuji/Xerox MMR ﾌｧｲﾙ (*.mmr)|*.mmr|InterGraph "
    "ﾌｧｲﾙ(*.cit)|*.cit|すべてのﾌｧｲﾙ(*.*)|*.*||";

// Safe to call again on a filled list, since the old entries go first. Setting the index in code
// does not emit activated, so handlers set by OnChoice do not run.
void FillList(const qui::CWnd* dialog, unsigned id, std::initializer_list<const char*> items, int selected) {
  auto* list = qobject_cast<QComboBox*>(dialog->GetDlgItem(id));
  if (!list) return;
  list->clear();
  for (const char* item : items) list->addItem(qui::ToQt(item));
  list->setCurrentIndex(selected);
}

// -1 stands for both a missing list and a list without a selection; callers that store the result
// raise it to 0.
int Selected(const qui::CWnd* dialog, unsigned id) {
  const auto* list = qobject_cast<const QComboBox*>(dialog->GetDlgItem(id));
  return list ? list->currentIndex() : -1;
}

// Serves labels and edits alike. The casts give null for a missing control or another kind of
// widget, and nothing happens then.
void SetText(const qui::CWnd* dialog, unsigned id, const std::string& text) {
  QWidget* w = dialog->GetDlgItem(id);
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(qui::ToQt(text));
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(qui::ToQt(text));
}

// A path in a label of fixed width: shortened in the middle when it does not fit, so its
// folder's start and the file name stay readable; the whole path is the label's tip.
void ShowPath(const qui::CWnd* dialog, unsigned id, const std::string& path) {
  // The text is shortened to the label's width at the moment of the call, so it has to be shown
  // again if that width changes.
  auto* label = qobject_cast<QLabel*>(dialog->GetDlgItem(id));
  if (!label) return;
  const QString text = qui::ToQt(path);
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
  label->setToolTip(text);
}

void SetCheck(const qui::CWnd* dialog, unsigned id, bool on) {
  if (auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(id))) button->setChecked(on);
}

bool IsChecked(const qui::CWnd* dialog, unsigned id) {
  const auto* button = qobject_cast<const QAbstractButton*>(dialog->GetDlgItem(id));
  return button && button->isChecked();
}

void EnableControl(const qui::CWnd* dialog, unsigned id, bool on) {
  if (QWidget* w = dialog->GetDlgItem(id)) w->setEnabled(on);
}

// The button is also the context object, so the connection ends with it; whatever fn captures must
// live as long as the button. Only clicks run fn, not SetCheck, so handlers may set check marks
// without calling themselves.
template <typename Fn>
void OnClick(const qui::CWnd* dialog, unsigned id, Fn fn) {
  if (auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(id)))
    QObject::connect(button, &QAbstractButton::clicked, button, fn);
}

// Runs when the user picks an entry, even the one already selected, so fn must cope with an
// unchanged index.
template <typename Fn>
void OnChoice(const qui::CWnd* dialog, unsigned id, Fn fn) {
  if (auto* list = qobject_cast<QComboBox*>(dialog->GetDlgItem(id)))
    QObject::connect(list, &QComboBox::activated, list, fn);
}

// Radio buttons exclusive among themselves only.
void PairRadios(const qui::CWnd* dialog, unsigned first, unsigned second, bool firstOn) {
  auto* a = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(first));
  auto* b = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(second));
  if (!a || !b) return;
  // The group belongs to the buttons' parent and is deleted with it. An exclusive group will not
  // let its checked button be unchecked directly, but checking the other one clears it, so the two
  // calls below end right from either start.
  auto* group = new QButtonGroup(a->parent());
  group->addButton(a);
  group->addButton(b);
  a->setChecked(firstOn);
  b->setChecked(!firstOn);
}

// Six decimals, as the dialogs show converted lengths.
std::string Fixed6(double v) {
  // 0.5 becomes "0.500000". snprintf cuts a longer text to the buffer and still terminates it.
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// The 16 width classes start from the program's display line widths at the resolution.
void ResetLayerWidths(double dpi) {
  // Overwrites the widths in the shared parameters, while the colours stay. The table is in
  // millimetres: 0.5 mm at 200 dpi is about 4 pixels.
  for (int n = 0; n < kWidthClassCount; ++n)
    CurrentCnvParams().LAYERWIDTH[n] = ConvertToPixel(kUnitMm, LineWidthTable().widths[n], dpi);
}

}  // namespace

// Returned by reference because both output dialogs assign to it: the single one the document's
// resolution, the continuous one the default. The layer dialog copies it when built, so a later
// change does not reach an open one.
double& ConversionResolution() {
  static double dpi = 200.0;
  return dpi;
}

// The order of these kinds fixes three things at once: the entry in kSingleExtensions, the type
// tests in UpdateControls, and OUTTYPE, which is the one-based filter index minus 1.
const char* const kSingleOutputFilter =
    "R14 DXF ﾌｧｲﾙ(*.dxf)|*.dxf|R14 DWG ﾌｧｲﾙ(*.dwg)|*.dwg|R12J DXF ﾌｧｲﾙ(*.dxf)|*.dxf|R12J DWG ﾌｧｲﾙ(*.dwg)|*.dwg|"
    "K-Lorn ﾌｧｲﾙ (*.piw)|*.piw|TEXT ﾌｧｲﾙ (*.txt)|*.txt|";

// ---- layer settings (316) ----

CDlgCnvLayer::CDlgCnvLayer() : COptionDialog(kLayerTemplate), r_(ConversionResolution()) {
  // Pixels become lengths here, with the same r_ that Exchange uses to turn them back, so an
  // untouched field keeps its meaning.
  const CnvParams& p = CurrentCnvParams();
  for (int n = 0; n < kWidthClassCount; ++n) {
    m_colours[n] = p.LAYERCOL[n];
    m_widths[n] =
        p.CNVUNIT == 1 ? ConvertToInch(kUnitPixel, p.LAYERWIDTH[n], r_) : ConvertToMm(kUnitPixel, p.LAYERWIDTH[n], r_);
  }
  m_sepArc = p.SEPARC;
  m_sepArrow = p.SEPARROW;
}

bool CDlgCnvLayer::OnInitDialog() {
  COptionDialog::OnInitDialog();
  const char* unit = CurrentCnvParams().CNVUNIT == 1 ? "inch" : "mm";
  for (int n = 0; n < kWidthClassCount; ++n) {
    auto* list = qobject_cast<QComboBox*>(GetDlgItem(kColourLists[n]));
    FillLayerColourList(list);
    // A stored colour outside the list shows as no selection, and Exchange then stores it as 0.
    if (list) list->setCurrentIndex(m_colours[n] >= 0 && m_colours[n] < list->count() ? m_colours[n] : -1);
    ShowNumber(kWidthEdits[n], m_widths[n]);
    SetText(this, kWidthUnits[n], unit);
  }
  SetCheck(this, kSepArc, m_sepArc);
  SetCheck(this, kSepArrow, m_sepArrow);
  return true;
}

// All widths are read into a local array before anything is stored, so one refused field leaves
// both the members and the shared parameters as they were.
bool CDlgCnvLayer::Exchange() {
  double lo = 0, hi = 0;
  GetLengthInputRange(&lo, &hi, r_);
  double widths[16];
  // Each class takes the one before it as its lower limit, so widths cannot decrease: after 0.5 in
  // one class, 0.35 in the next is refused, while 0.5 again is accepted.
  for (int n = 0; n < kWidthClassCount; ++n)
    if (!ReadNumber(kWidthEdits[n], n == 0 ? lo : std::max(lo, widths[n - 1]), hi, &widths[n])) return false;
  CnvParams& p = CurrentCnvParams();
  for (int n = 0; n < kWidthClassCount; ++n) {
    m_widths[n] = widths[n];
    m_colours[n] = std::max(0, Selected(this, kColourLists[n]));
    p.LAYERCOL[n] = m_colours[n];
    p.LAYERWIDTH[n] = ConvertToPixel(p.CNVUNIT == 1 ? kUnitInch : kUnitMm, widths[n], r_);
  }
  p.SEPARC = static_cast<std::uint8_t>(Checked(kSepArc));
  p.SEPARROW = static_cast<std::uint8_t>(Checked(kSepArrow));
  return true;
}

// The layer dialog is held to millimetres whatever unit the caller shows. CNVUNIT must be 0 before
// the dialog is built, because its constructor converts by it, and the caller's unit is put back
// however the dialog ends.
void RunLayerSettings(qui::CWnd* parent) {
  CnvParams& p = CurrentCnvParams();
  const std::uint8_t unit = p.CNVUNIT;
  p.CNVUNIT = 0;
  CDlgCnvLayer dialog;
  dialog.DoModal(parent);
  p.CNVUNIT = unit;
}

// ---- single-file output (the save dialog with panel 314) ----

class CDlgCnvSingle::Panel : public qui::CPropertyPage {
 public:
  // The owner holds this page in panel_, so the plain pointer back to it stays valid for the
  // page's life.
  explicit Panel(CDlgCnvSingle* owner) : qui::CPropertyPage(kSingleTemplate), owner_(owner) {}
  bool OnInitDialog() override {
    FillList(this, kLayerMode, {kLayerModes[0], kLayerModes[1], kLayerModes[2], kLayerModes[3]}, owner_->m_cnvType);
    PairRadios(this, kMillimetres, kInches, owner_->m_unit == 0);
    // Only this handler passes true, which lets UpdateControls clear the layer name check as well
    // as disable it.
    OnChoice(this, kLayerMode, [this](int mode) {
      owner_->m_cnvType = mode;
      owner_->UpdateControls(true);
    });
    // These three buttons decide whether other controls are enabled, so each click works out the
    // enabled states again.
    for (unsigned id : {kVectOnly, kImageName, kPolyCut}) OnClick(this, id, [this] { owner_->UpdateControls(false); });
    OnClick(this, kLayerSettings, [this] { RunLayerSettings(this); });
    OnClick(this, kParamLoad, [this] { owner_->OnLoadParams(); });
    OnClick(this, kParamSave, [this] { owner_->OnSaveParams(); });
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kPolyCutNum)))
      QObject::connect(edit, &QLineEdit::editingFinished, edit, [this] { owner_->OnCountLeft(); });
    return true;
  }

 private:
  CDlgCnvSingle* owner_;
};

CDlgCnvSingle::CDlgCnvSingle(const std::string& proposedName)
    : qui::CFileDialog(false, proposedName, kSingleOutputFilter) {
  SetTitle(qui::LoadString(kMessageTitle));
  TakeFromParams();
  // 200 is the value used if GetDocumentDpi leaves the variable alone. The result must be in place
  // before OnInitDialog, which computes the layer widths from it.
  double dpi = 200.0;
  GetDocumentDpi(&dpi);
  ConversionResolution() = dpi;
}

// Defined here because Panel is complete only in this source, and deleting panel_ needs the
// complete type.
CDlgCnvSingle::~CDlgCnvSingle() = default;

// Stored values are brought into the range the controls accept: CNVTYPE to the four list entries,
// the vertex count to at least 2, so a stored 0 becomes 2. lastValidCount_ thus starts with a
// number OnCountLeft can put back.
void CDlgCnvSingle::TakeFromParams() {
  const CnvParams& p = CurrentCnvParams();
  m_cnvType = std::clamp(p.CNVTYPE, 0, 3);
  m_vectOnly = p.VECTONLY;
  m_unit = p.CNVUNIT;
  m_enableLayer = p.ENABLELAYER;
  m_polyCut = p.POLYCUT;
  m_polyCutNum = std::max(2, p.POLYCUTNUM);
  m_outRastImage = p.OUTRASTIMAGE;
  m_outBlock = p.OUTBLOCK;
  lastValidCount_ = m_polyCutNum;
}

// type is the one-based filter index. Options the kind does not take are written as 0 while the
// members keep them, so going back to another kind finds them again. Type 3, for example, gives
// OUTTYPE 2, ENABLELAYER 0 and OUTRASTIMAGE 0.
void CDlgCnvSingle::PutIntoParams(CnvParams* p, int type) const {
  p->VECTONLY = static_cast<std::uint8_t>(m_vectOnly);
  p->CNVUNIT = static_cast<std::uint8_t>(m_unit);
  p->CNVTYPE = m_cnvType;
  p->ENABLELAYER = static_cast<std::uint8_t>(type > 2 ? 0 : m_enableLayer);
  p->POLYCUT = m_polyCut;
  p->POLYCUTNUM = m_polyCutNum;
  p->OUTRASTIMAGE = type == 3 || type == 4 ? 0 : m_outRastImage;
  p->OUTBLOCK = m_outBlock;
  p->OUTTYPE = type - 1;
}

void CDlgCnvSingle::OnInitDialog() {
  GetDialog()->setSizeGripEnabled(false);
  GetDialog()->setLabelText(QFileDialog::Accept, qui::ToQt("了解(&O)"));
  // The layer widths start afresh each time this dialog opens; widths from an earlier run or a
  // parameter file loaded before it are replaced.
  ResetLayerWidths(ConversionResolution());
  panel_ = std::make_unique<Panel>(this);
  if (!panel_->CreatePage(GetDialog())) return;
  AddPanel(panel_->GetWidget());
  ShowFields();
}

void CDlgCnvSingle::ShowFields() {
  if (!panel_) return;
  auto* list = qobject_cast<QComboBox*>(panel_->GetDlgItem(kLayerMode));
  if (list) list->setCurrentIndex(m_cnvType);
  SetCheck(panel_.get(), kVectOnly, m_vectOnly);
  // Checking the chosen unit is enough, as the group made by PairRadios clears the other.
  SetCheck(panel_.get(), m_unit == 1 ? kInches : kMillimetres, true);
  SetCheck(panel_.get(), kLayerNames, m_enableLayer);
  SetCheck(panel_.get(), kPolyCut, m_polyCut);
  qui::SetNumberField(panel_.get(), kPolyCutNum, m_polyCutNum);
  SetCheck(panel_.get(), kImageName, m_outRastImage);
  SetCheck(panel_.get(), kBlocks, m_outBlock);
  ShowPath(panel_.get(), kParamPath, ParamFileName());
  // Must come last: UpdateControls reads the controls, not the members, and would otherwise judge
  // by old check marks.
  UpdateControls(false);
}

// Works out the enabled states from the file kind and the controls as they stand. Members and
// shared parameters are not changed here.
void CDlgCnvSingle::UpdateControls(bool layerModeChanged) {
  if (!panel_) return;
  const qui::CWnd* p = panel_.get();
  const int type = GetFilterIndex();
  const int mode = Selected(p, kLayerMode);
  EnableControl(p, kLayerSettings, mode == 3 && ConvertSetting().mode == 0);
  const bool names = mode >= 0 && mode <= 2 && (type == 1 || type == 2);
  EnableControl(p, kLayerNames, names);
  // A change of file kind only disables the check and leaves its mark, so returning to a kind with
  // layer names restores the choice; PutIntoParams writes 0 for the other kinds meanwhile.
  if (!names && layerModeChanged) SetCheck(p, kLayerNames, false);
  // The raster image and vector-only output exclude each other: checking one disables the other
  // until it is unchecked.
  const bool image = IsChecked(p, kImageName);
  EnableControl(p, kImageName, !IsChecked(p, kVectOnly) && (type == 1 || type == 2 || type == 5));
  EnableControl(p, kVectOnly, !image);
  const bool text = type == 6;
  EnableControl(p, kBlocks, !text);
  EnableControl(p, kPolyCut, !text);
  EnableControl(p, kPolyCutNum, !text && IsChecked(p, kPolyCut));
}

// The vertex count is the only field that can be refused and is read first, so on false no member
// has changed. Without a panel there is nothing to check and the members stand.
bool CDlgCnvSingle::ValidatePanel() {
  if (!panel_) return true;
  const qui::CWnd* p = panel_.get();
  double count = 0;
  if (IsChecked(p, kPolyCut) || p->GetDlgItem(kPolyCutNum)->isEnabled()) {
    if (!qui::ReadNumberField(p, kPolyCutNum, 2, INT_MAX, true, &count)) return false;
    m_polyCutNum = static_cast<int>(count);
  }
  m_cnvType = std::max(0, Selected(p, kLayerMode));
  m_vectOnly = IsChecked(p, kVectOnly);
  m_unit = IsChecked(p, kInches) ? 1 : 0;
  m_enableLayer = IsChecked(p, kLayerNames);
  m_polyCut = IsChecked(p, kPolyCut);
  m_outRastImage = IsChecked(p, kImageName);
  m_outBlock = IsChecked(p, kBlocks);
  return true;
}

// A refused count is replaced by the last accepted one: with 50 accepted, leaving the field with 1
// in it brings 50 back. After a failed OnTypeChange, failed_ forces this once without reading the
// field.
void CDlgCnvSingle::OnCountLeft() {
  double count = 0;
  if (failed_ || !qui::ReadNumberField(panel_.get(), kPolyCutNum, 2, INT_MAX, true, &count)) {
    EnableControl(panel_.get(), kPolyCutNum, true);
    qui::SetNumberField(panel_.get(), kPolyCutNum, lastValidCount_);
    failed_ = false;
    return;
  }
  lastValidCount_ = static_cast<int>(count);
}

void CDlgCnvSingle::OnTypeChange() {
  if (!ValidatePanel()) {
    failed_ = true;
    return;
  }
  // Only these three settings take effect before the dialog is accepted; the others wait for
  // OnFileNameOK.
  CnvParams& p = CurrentCnvParams();
  p.VECTONLY = static_cast<std::uint8_t>(m_vectOnly);
  p.CNVUNIT = static_cast<std::uint8_t>(m_unit);
  p.CNVTYPE = m_cnvType;
  UpdateControls(false);
}

// Pointing at another file is a notification like a type change: the panel is checked
// and its mode, unit and vector-only settings take effect at once.
void CDlgCnvSingle::OnSelChange(const std::string&) { OnTypeChange(); }

void CDlgCnvSingle::OnLoadParams() {
  if (!LoadCnvParamFileDialog()) return;
  // The members must be refreshed first, since ShowFields fills the controls from them.
  TakeFromParams();
  ShowFields();
}

void CDlgCnvSingle::OnSaveParams() {
  if (!ValidatePanel()) return;
  CnvParams& p = CurrentCnvParams();
  // The save dialog takes no argument, so the panel's values pass through the shared parameters
  // and the copy is put back afterwards. Saving a parameter file therefore does not accept the
  // panel's settings for conversion.
  const CnvParams kept = p;
  PutIntoParams(&p, GetFilterIndex());
  SaveCnvParamFileDialog();
  p = kept;
  ShowPath(panel_.get(), kParamPath, ParamFileName());
}

// False refuses the name. The shared parameters are written only after the name, the overwrite
// question and the panel have all passed, so a refusal at any step leaves them alone.
bool CDlgCnvSingle::OnFileNameOK() {
  const std::vector<std::string> chosen = SelectedPaths();
  if (chosen.empty()) return false;
  std::string path = chosen.front();
  // The clamp keeps the table index below within its six entries.
  const int type = std::clamp(GetFilterIndex(), 1, 6);
  const std::string extension = kSingleExtensions[type - 1];
  if (path.find('>') != std::string::npos) {
    qui::MessageBoxId(kMessageBadName, qui::MB_OK | qui::MB_ICONERROR);
    FocusFileName();
    SetFileNameText("*" + extension);
    return false;
  }
  // The name as written: the kind's extension completes a name without one (the file
  // name's own dot, not a folder's).
  if (qbase::FileNameOf(path).find('.') == std::string::npos) path += extension;
  // Tested after the extension is added, so typing "plan" for the first kind asks about an
  // existing "plan.dxf".
  if (qbase::IsFile(path) &&
      qui::MessageBox(path + " " + qui::LoadString(kMessageOverwrite), qui::LoadString(kMessageTitle),
                      qui::MB_YESNO | qui::MB_ICONWARNING) != qui::IDYES)
    return false;
  if (!ValidatePanel()) return false;
  PutIntoParams(&CurrentCnvParams(), type);
  return true;
}

// ---- continuous output (317) ----

std::string ContinuousTarget(const std::string& folder, const std::string& input, const std::string& extension) {
  // Only the last extension is replaced: "/in/a.b.tif" with folder "/out" and ".dxf" gives
  // "/out/a.b.dxf", and ".scan" gives ".scan.dxf".
  std::string name = qbase::FileNameOf(input);
  const std::size_t dot = name.find_last_of('.');
  // A name whose only dot leads it (a hidden file here) is kept whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return qbase::JoinPath(folder, name + extension);
}

CDlgCnvMulti::CDlgCnvMulti() : COptionDialog(kMultiTemplate) {
  ConversionResolution() = GetDefaultResolution();
  // r_ must be set before TakeFromParams, which converts the stored pixel lengths with it.
  r_ = ConversionResolution();
  TakeFromParams();
}

void CDlgCnvMulti::TakeFromParams() {
  const CnvParams& p = CurrentCnvParams();
  m_unit = p.CNVUNIT == 1 ? kUnitInch : kUnitMm;
  // At 200 dpi, 20 pixels show as 0.1 inch or 2.54 mm.
  const auto shown = [&](double pixels) {
    return m_unit == kUnitInch ? ConvertToInch(kUnitPixel, pixels, r_) : ConvertToMm(kUnitPixel, pixels, r_);
  };
  m_useFilter = p.USEFILLTER;
  m_filterWidth = shown(p.FILLTERWIDTH);
  m_filterHeight = shown(p.FILLTERHEIGHT);
  m_maxLineWidth = shown(p.MAXLINEWIDTH);
  m_cnvMode = p.CNVMODE;
  m_smooth = p.CNVSMOOTH;
  m_cnvType = std::clamp(p.CNVTYPE, 0, 3);
  // This dialog has five kinds, without text. An OUTTYPE of 5 left by the single-file dialog
  // becomes 4, the PIW entry.
  m_outType = std::clamp(p.OUTTYPE, 0, 4);
  m_enableLayer = p.ENABLELAYER;
  m_polyCut = p.POLYCUT;
  m_polyCutNum = std::max(2, p.POLYCUTNUM);
  m_outBlock = p.OUTBLOCK;
  lastValidCount_ = m_polyCutNum;
}

void CDlgCnvMulti::PutIntoParams(CnvParams* p) const {
  const int unit = m_unit == kUnitInch ? kUnitInch : kUnitMm;
  // Agrees with TakeFromParams only while kUnitMm is 0.
  p->CNVUNIT = m_unit != 0 ? 1 : 0;
  p->USEFILLTER = static_cast<std::uint8_t>(m_useFilter);
  p->CNVMODE = static_cast<std::uint8_t>(m_cnvMode);
  p->CNVSMOOTH = m_smooth;
  p->CNVTYPE = m_cnvType;
  p->ENABLELAYER = static_cast<std::uint8_t>(m_enableLayer);
  p->POLYCUT = m_polyCut;
  p->POLYCUTNUM = m_polyCutNum;
  // The dialog offers no raster image output, so a value left by the single-file dialog is
  // cleared.
  p->OUTRASTIMAGE = 0;
  p->OUTBLOCK = m_outBlock;
  p->OUTTYPE = m_outType;
  p->FILLTERWIDTH = ConvertToPixel(unit, m_filterWidth, r_);
  p->FILLTERHEIGHT = ConvertToPixel(unit, m_filterHeight, r_);
  p->MAXLINEWIDTH = ConvertToPixel(unit, m_maxLineWidth, r_);
}

bool CDlgCnvMulti::OnInitDialog() {
  COptionDialog::OnInitDialog();
  FillList(this, kOutputKind, {"R14 DXF", "R14 DWG", "R12J DXF", "R12J DWG", " V6 PIW"}, m_outType);
  FillList(this, kUnitList, {"ミリ", "インチ"}, m_unit == kUnitInch ? 1 : 0);
  FillList(this, kLayerMode, {kLayerModes[0], kLayerModes[1], kLayerModes[2], kLayerModes[3]}, m_cnvType);
  PairRadios(this, kCad, kMap, m_cnvMode == 0);
  // Both stay disabled until ShowLists finds at least one registered input.
  EnableControl(this, kRemove, false);
  EnableControl(this, kConvert, false);
  if (auto* inputs = qobject_cast<QListWidget*>(GetDlgItem(kInputList)))
    inputs->setSelectionMode(QAbstractItemView::SingleSelection);
  Refresh();
  ShowLengths();
  // At the conversion resolution, the one the layer settings show them at: the inputs
  // are other files, and there may be no drawing open.
  ResetLayerWidths(r_);
  OnChoice(this, kLayerMode, [this](int mode) {
    m_cnvType = mode;
    Refresh();
  });
  OnChoice(this, kOutputKind, [this](int kind) {
    m_outType = kind;
    Refresh();
  });
  OnChoice(this, kUnitList, [this](int) { OnUnitChange(); });
  for (unsigned id : {kCad, kMap, kPolyCut, kFilter})
    OnClick(this, id, [this] {
      // Refresh sets the check boxes from the members, so their present state must be read first.
      // The layer name and block boxes have no click handler of their own, and a change to them
      // would otherwise be undone here.
      m_cnvMode = Checked(kMap) ? 1 : 0;
      m_polyCut = Checked(kPolyCut);
      m_useFilter = Checked(kFilter);
      m_enableLayer = Checked(kLayerNames);
      m_outBlock = Checked(kBlocks);
      Refresh();
    });
  OnClick(this, kRegister, [this] { OnRegister(); });
  OnClick(this, kRemove, [this] { OnRemove(); });
  OnClick(this, kBrowse, [this] { OnBrowse(); });
  OnClick(this, kConvert, [this] { OnConvert(); });
  OnClick(this, kLayerSettings, [this] {
    if (Exchange()) RunLayerSettings(this);
  });
  OnClick(this, kParamLoad, [this] {
    if (!LoadCnvParamFileDialog()) return;
    TakeFromParams();
    // Refresh does not touch the unit list, so a unit that came with the loaded file has to be
    // shown separately.
    FillList(this, kUnitList, {"ミリ", "インチ"}, m_unit == kUnitInch ? 1 : 0);
    Refresh();
    ShowLengths();
  });
  OnClick(this, kParamSave, [this] {
    if (!Exchange()) return;
    CnvParams& p = CurrentCnvParams();
    // As in the single-file dialog, the values are lent to the shared parameters for the save and
    // then taken back.
    const CnvParams kept = p;
    PutIntoParams(&p);
    SaveCnvParamFileDialog();
    p = kept;
    ShowPath(this, kParamPath, ParamFileName());
  });
  // Leaving a length or the accuracy checks that field at once.
  for (auto [id, value] : {std::pair{kFilterWidth, &m_filterWidth}, {kFilterHeight, &m_filterHeight},
                           {kMaxWidth, &m_maxLineWidth}})
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
      QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, id, value] {
        double lo = 0, hi = 0, read = 0;
        LengthRangeShown(&lo, &hi);
        if (ReadNumber(id, lo, hi, &read)) *value = read;
      });
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kSmooth)))
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [this] {
      int read = 0;
      if (ReadInteger(kSmooth, 1, 9, &read)) m_smooth = read;
    });
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kPolyCutNum)))
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [this] {
      int count = 0;
      if (ReadInteger(kPolyCutNum, 2, INT_MAX, &count)) {
        lastValidCount_ = count;
      } else {
        Enable(kPolyCutNum, true);
        ShowNumber(kPolyCutNum, lastValidCount_);
      }
    });
  return true;
}

// Sets controls from the members, so callers must update the members first. The length fields are
// left out; ShowLengths writes them when their values or unit change.
void CDlgCnvMulti::Refresh() {
  SetChecked(kFilter, m_useFilter);
  const bool map = m_cnvMode == 1;
  Enable(kSmooth, map);
  Enable(kMaxWidth, map);
  Enable(kLayerSettings, !map && m_cnvType == 3);
  const char* unit = m_unit == kUnitInch ? "inch" : "mm";
  for (unsigned id : {kMaxWidthUnit, kFilterWidthUnit, kFilterHeightUnit}) SetText(this, id, unit);
  ShowPath(this, kParamPath, ParamFileName());
  // The same rule as in the single-file dialog, where these two R14 kinds are types 1 and 2
  // because its index starts at 1.
  const bool names = m_cnvType <= 2 && (m_outType == 0 || m_outType == 1);
  Enable(kLayerNames, names);
  SetChecked(kLayerNames, m_enableLayer);
  SetChecked(kPolyCut, m_polyCut);
  Enable(kPolyCutNum, m_polyCut);
  SetChecked(kBlocks, m_outBlock);
  ShowNumber(kSmooth, m_smooth);
  ShowNumber(kPolyCutNum, m_polyCutNum);
  if (auto* kind = qobject_cast<QComboBox*>(GetDlgItem(kOutputKind))) kind->setCurrentIndex(m_outType);
  if (auto* mode = qobject_cast<QComboBox*>(GetDlgItem(kLayerMode))) mode->setCurrentIndex(m_cnvType);
}

void CDlgCnvMulti::ShowLengths() {
  SetText(this, kFilterWidth, Fixed6(m_filterWidth));
  SetText(this, kFilterHeight, Fixed6(m_filterHeight));
  SetText(this, kMaxWidth, Fixed6(m_maxLineWidth));
}

// The limits come in millimetres. Going from millimetres to inches needs no resolution, hence the
// 1: 25.4 mm becomes 1 inch.
void CDlgCnvMulti::LengthRangeShown(double* lo, double* hi) const {
  GetLengthInputRange(lo, hi, r_);
  // The range in the unit shown.
  if (m_unit == kUnitInch) {
    *lo = ConvertToInch(kUnitMm, *lo, 1);
    *hi = ConvertToInch(kUnitMm, *hi, 1);
  }
}

// Everything is read into locals and stored only once all checks pass, so false means no member
// has changed.
bool CDlgCnvMulti::Exchange() {
  double lo = 0, hi = 0;
  LengthRangeShown(&lo, &hi);
  // Starting from the members lets fields that are skipped below keep their last values.
  double width = 0, height = 0, maxWidth = m_maxLineWidth;
  int smooth = m_smooth, count = m_polyCutNum;
  if (!ReadNumber(kFilterWidth, lo, hi, &width) || !ReadNumber(kFilterHeight, lo, hi, &height)) return false;
  // Only enabled edits are checked (accuracy and maximum width in MAP mode, the vertex
  // count while limited): a refused value in a disabled edit could not be corrected.
  if (m_cnvMode == 1 && (!ReadInteger(kSmooth, 1, 9, &smooth) || !ReadNumber(kMaxWidth, lo, hi, &maxWidth)))
    return false;
  if (Checked(kPolyCut) && !ReadInteger(kPolyCutNum, 2, INT_MAX, &count)) return false;
  m_filterWidth = width;
  m_filterHeight = height;
  m_maxLineWidth = maxWidth;
  m_smooth = smooth;
  m_polyCutNum = count;
  m_useFilter = Checked(kFilter);
  m_cnvMode = Checked(kMap) ? 1 : 0;
  m_cnvType = std::max(0, Selected(this, kLayerMode));
  m_outType = std::max(0, Selected(this, kOutputKind));
  m_enableLayer = Checked(kLayerNames);
  m_polyCut = Checked(kPolyCut);
  m_outBlock = Checked(kBlocks);
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kFolderEdit))) m_folder = qui::FromQt(edit->text());
  return true;
}

// The dialog closes with 2 once the fields validate. The members then hold the values, but the
// shared parameters are not written here.
void CDlgCnvMulti::OnCancel() {
  if (Exchange()) EndDialog(2);
}

void CDlgCnvMulti::OnUnitChange() {
  const int chosen = Selected(this, kUnitList) == 1 ? kUnitInch : kUnitMm;
  // The typed numbers are still in the old unit, so they must be read before m_unit changes. If
  // one is refused, the list goes back to the old unit.
  if (!Exchange()) {
    FillList(this, kUnitList, {"ミリ", "インチ"}, m_unit == kUnitInch ? 1 : 0);
    return;
  }
  if (chosen == m_unit) return;
  // Converts the members directly, without passing through pixels: 25.4 mm becomes 1 inch and
  // shows as 1.000000.
  const auto convert = [&](double v) {
    return chosen == kUnitInch ? ConvertToInch(kUnitMm, v, 1) : ConvertToMm(kUnitInch, v, 1);
  };
  m_filterWidth = convert(m_filterWidth);
  m_filterHeight = convert(m_filterHeight);
  m_maxLineWidth = convert(m_maxLineWidth);
  m_unit = chosen;
  Refresh();
  ShowLengths();
}

// Rows are rebuilt in the order of m_inputs, so a row number is also an index into it, which
// OnRemove relies on. The selection returns to the first row each time.
void CDlgCnvMulti::ShowLists() {
  if (auto* inputs = qobject_cast<QListWidget*>(GetDlgItem(kInputList))) {
    inputs->clear();
    for (const std::string& input : m_inputs) inputs->addItem(qui::ToQt(input));
    if (!m_inputs.empty()) inputs->setCurrentRow(0);
  }
  if (auto* outputs = qobject_cast<QListWidget*>(GetDlgItem(kOutputList))) {
    outputs->clear();
    for (const std::string& output : m_outputs) outputs->addItem(qui::ToQt(output));
  }
  SetText(this, kInputCount, std::to_string(m_inputs.size()));
  Enable(kRemove, !m_inputs.empty());
  Enable(kConvert, !m_inputs.empty());
}

void CDlgCnvMulti::OnRegister() {
  const std::string folder = WorkDirectory();
  qui::FilePrompt prompt;
  prompt.filter = kInputFilter;
  // With no folder, or the root, the bare pattern is proposed; otherwise the pattern is joined to
  // the working folder.
  prompt.initialName = folder == "/" || folder.empty() ? std::string("*.tif") : qbase::JoinPath(folder, "*.tif");
  prompt.initialFolder = folder;
  for (const std::string& path : qui::PromptForFiles(prompt))
    if (!path.empty()) m_inputs.push_back(path);
  ShowLists();
}

void CDlgCnvMulti::OnRemove() {
  const auto* inputs = qobject_cast<const QListWidget*>(GetDlgItem(kInputList));
  const int row = inputs ? inputs->currentRow() : -1;
  // Row -1 means no selection, and nothing is erased then.
  if (row >= 0 && row < static_cast<int>(m_inputs.size())) m_inputs.erase(m_inputs.begin() + row);
  ShowLists();
}

void CDlgCnvMulti::OnBrowse() {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kFolderEdit));
  const std::string current = edit ? qui::FromQt(edit->text()) : std::string();
  // Without a chosen folder the field keeps its text. The prompt opens at the typed folder, or at
  // the working directory when the field is empty.
  if (std::optional<std::string> folder =
          qui::PromptForFolder(current.empty() ? WorkDirectory() : current, "変換先ﾃﾞｨﾚｸﾄﾘ指定"))
    SetText(this, kFolderEdit, *folder);
}

void CDlgCnvMulti::OnConvert() {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kFolderEdit));
  const std::string folder = edit ? qui::FromQt(edit->text()) : std::string();
  // The folder must take a new file: one is made and removed again.
  const std::string probe = folder.empty() ? std::string() : qbase::GetTempFileName(folder, "CHK");
  if (probe.empty()) {
    qui::MessageBoxId(kMessageBadFolder, qui::MB_OK | qui::MB_ICONWARNING);
    return;
  }
  // The probe goes before any conversion starts, so it does not remain among the outputs.
  qbase::RemoveFile(probe);
  // Fields that do not validate leave the settings in use as they were.
  if (Exchange()) PutIntoParams(&CurrentCnvParams());
  static constexpr const char* kExtensions[5] = {".dxf", ".dwg", ".dxf", ".dwg", ".piw"};
  // Taken from the shared parameters, not from m_outType, so the extension matches the kind in use
  // even when Exchange refused the fields.
  const std::string extension = kExtensions[std::clamp(CurrentCnvParams().OUTTYPE, 0, 4)];
  auto* app = dynamic_cast<CImgPApp*>(qui::AfxGetApp());
  if (!app) return;
  for (const std::string& input : m_inputs) {
    const std::string target = ContinuousTarget(folder, input, extension);
    // A file that fails is left out of the output list and the loop goes on with the next. The
    // lists are redrawn after each success, and outputs of earlier runs stay listed.
    if (app->ConvertFile(input, target)) {
      m_outputs.push_back(target);
      ShowLists();
    }
  }
}

}  // namespace quillarc
