/*
 * Runs two dialogs over a batch conversion record: the vector conversion settings, and the layer
 * colour and width of each line width class. Data moves from the record to the fields
 * (RecordToFields) and on to the controls (UpdateData(false)). The way back is UpdateData(true),
 * which can refuse a value, and FieldsToRecord follows only when it succeeds. The layer dialog
 * starts from the settings dialog's record and its result is taken over only after OK. Lengths
 * follow the chosen unit, but the layer dialog shows and checks its widths in mm whatever unit the
 * record has.
 */
#include "plenmarch/vectdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <cmath>
#include <strings.h>

#include "dialogdata.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/units.h"

namespace plenmarch {
namespace {

const char* const kCnvFilter = "変換パラメータファイル(*.cnv)|*.cnv||";
constexpr int kLayerColourItems = 7;  // black, red, green, blue, yellow, magenta, cyan

// The last vertex count that passed the checks, for the whole process.
std::int32_t g_lastVertexCount = 2;

const char* UnitName(int unit) { return unit == 1 ? "inch" : "mm"; }

// A length from one unit (0 mm, 1 inch) into another, at six decimals.
double ConvertLength(double value, int from, int to) {
  // Equal units return the value untouched, so repeated calls for the same unit add no rounding.
  // Otherwise 100 mm becomes 3.937008 inch, and that goes back to 99.999999 mm.
  if (from == to) return value;
  return to == 1 ? quillarc::ConvertToInch(quillarc::kUnitMm, value, 1.0)
                 : quillarc::ConvertToMm(quillarc::kUnitInch, value, 1.0);
}

template <typename T>
T* Item(const qui::CDialog& dialog, unsigned id) {
  // Null when the id has no widget or one of another class. Callers that use the result without a
  // test rely on the dialog template holding that control.
  return qobject_cast<T*>(dialog.GetDlgItem(id));
}

std::string TextOf(const qui::CDialog& dialog, unsigned id) {
  auto* edit = Item<QLineEdit>(dialog, id);
  return edit ? qui::FromQt(edit->text()) : std::string();
}

// Serves edits and labels alike: a widget is at most one of the two, so the other cast gives null
// and is skipped.
void SetText(const qui::CDialog& dialog, unsigned id, const std::string& text) {
  QWidget* w = dialog.GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(qui::ToQt(text));
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(qui::ToQt(text));
}

// The order of the items matters: UpdateData stores the list index itself in the fields, so moving
// an item changes what a stored number means.
void FillList(const qui::CDialog& dialog, unsigned id, std::initializer_list<const char*> items) {
  if (auto* list = Item<QComboBox>(dialog, id)) {
    list->clear();
    for (const char* item : items) list->addItem(qui::ToQt(item));
  }
}

// The name of the prompt's first file: "*.cnv" without a path.
std::string InitialCnvName(const std::string& path) { return path.empty() ? "*.cnv" : path; }

std::optional<std::string> PromptForCnv(bool save, const std::string& initialName) {
  qui::FilePrompt prompt;
  prompt.save = save;
  prompt.filter = kCnvFilter;
  prompt.defaultExtension = "cnv";
  prompt.initialName = initialName;
  prompt.overwritePrompt = true;
  return qui::PromptForFile(prompt);
}

// Calls handler when the widget loses the focus.
class FocusOut : public QObject {
 public:
  // The parent owns the filter, so it is deleted together with the widget it watches.
  FocusOut(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) handler_();
    // False lets the event go on to the widget, which still does its own work on losing the focus.
    return false;
  }

 private:
  std::function<void()> handler_;
};

}  // namespace

// Colours by index: pairs of black, red, green, blue, yellow, magenta, cyan, white and
// black, then seven pale tones and a light grey.
CColourPenTable::CColourPenTable() {
  // Red is in the low byte and blue in the third: 0x0000FF is red. The layer dialog takes the
  // bytes apart in the same order.
  const std::uint32_t pairs[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0x000000};
  // Each entry fills two neighbouring indexes: 2 and 3 both get pairs[1], red, and 16 and 17 get
  // the closing black. The pale tones then take 18 to 25.
  for (int i = 0; i < 18; ++i) colours_[i] = pairs[i / 2];
  const std::uint32_t pale[] = {0xBFBFBF, 0x8080BF, 0x80BF80, 0xBF8080, 0x80BFBF, 0xBF80BF, 0xBFBF80, 0xCCCCCC};
  for (int i = 0; i < 8; ++i) colours_[18 + i] = pale[i];
}

const CColourPenTable& CColourPenTable::Instance() {
  static const CColourPenTable table;
  return table;
}

// An index outside the table gives 0, which is black, and Pen draws on the same rule.
std::uint32_t CColourPenTable::Colour(int index) const { return index >= 0 && index < kCount ? colours_[index] : 0; }

qui::CPen CColourPenTable::Pen(int index) const {
  qui::CPen pen;
  pen.width = 1;
  pen.color = Colour(index);
  return pen;
}

bool CVectSettingsDlg::OnInitDialog() {
  FillList(*this, kLayerSplitList, {"単一ﾚｲﾔ", "ﾚｲﾔ名分割", "要素分割", "線幅分割"});
  FillList(*this, kOutTypeList,
           {"R14 DXFファイル", "R14 DWGファイル", "R12J DXFファイル", "R12J DWGファイル", " V6 PIWファイル"});
  FillList(*this, kUnitList, {"ミリ", "インチ"});
  // The precision's spin control: a small scroll bar over 1 .. 9 beside its edit.
  if (QWidget* place = GetDlgItem(kPrecisionSpin)) {
    auto* spin = new QScrollBar(Qt::Vertical, place->parentWidget());
    spin->setGeometry(place->geometry());
    // Set before the connection below: raising the bar's value from 0 to the minimum 1 must not
    // write into the precision edit.
    spin->setRange(1, 9);
    spin->setInvertedAppearance(true);
    spin->setInvertedControls(true);
    // The bar takes over the placeholder's control id and the placeholder gives it up, so the two
    // never share one.
    spin->setProperty("qui.ctrlId", kPrecisionSpin);
    place->setProperty("qui.ctrlId", 0u);
    place->hide();
    QObject::connect(spin, &QScrollBar::valueChanged,
                     [this](int value) { SetText(*this, kPrecisionEdit, std::to_string(value)); });
  }
  // The fields and controls are filled before the buttons and lists are connected, so the first
  // filling sets off none of their handlers. UpdateEnabling is called once at the end instead.
  RecordToFields();
  UpdateData(false);

  auto clicked = [this](unsigned id, auto handler) {
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(button, &QAbstractButton::clicked, [this, handler] { (this->*handler)(); });
  };
  clicked(kLayerButton, &CVectSettingsDlg::OnLayerSettings);
  clicked(kLoadCnvButton, &CVectSettingsDlg::OnLoad);
  clicked(kSaveCnvButton, &CVectSettingsDlg::OnSave);
  // clicked comes from the user or click(), not from setChecked. Code that sets these buttons
  // itself has to see to the enabling too, as OnLoad and OnVertexCountLeft do.
  clicked(kPolyCutCheck, &CVectSettingsDlg::UpdateEnabling);
  clicked(kCadModeRadio, &CVectSettingsDlg::UpdateEnabling);
  clicked(kMapModeRadio, &CVectSettingsDlg::UpdateEnabling);
  if (auto* block = Item<QCheckBox>(*this, kOutBlockCheck))
    QObject::connect(block, &QCheckBox::clicked, [this](bool on) { m_outBlock = on ? 1 : 0; });
  // Unlike clicked, currentIndexChanged is also sent when the program sets the index, so loading a
  // file runs these handlers.
  for (unsigned id : {kLayerSplitList, kOutTypeList})
    QObject::connect(Item<QComboBox>(*this, id), &QComboBox::currentIndexChanged, [this] { UpdateEnabling(); });
  QObject::connect(Item<QComboBox>(*this, kUnitList), &QComboBox::currentIndexChanged, [this] { OnUnitChange(); });
  QWidget* vertexCount = GetDlgItem(kPolyCutNumEdit);
  vertexCount->installEventFilter(new FocusOut(vertexCount, [this] { OnVertexCountLeft(); }));
  UpdateEnabling();
  return true;
}

void CVectSettingsDlg::RecordToFields() {
  const CBatchSettings& s = m_settings;
  m_path = s.path;
  m_gap = s.GAP;
  m_cadHoriVert = s.CADHORIVERT;
  m_outRaster = s.OUTRASTER;
  m_layerSplit = s.CNVTYPE;
  m_outType = s.OUTTYPE;
  m_unit = s.CNVUNIT;
  m_mode = s.CNVMODE;
  m_enableLayer = s.ENABLELAYER;
  m_polyCut = s.POLYCUT;
  m_vertexCount = s.POLYCUTNUM;
  // The record's count becomes the one OnVertexCountLeft falls back to until an edited count
  // passes.
  g_lastVertexCount = s.POLYCUTNUM;
  m_outBlock = s.OUTBLOCK;
  m_angle = s.CADHORIVERTANG;
  m_precision = s.CNVSMOOTH;
  // The record keeps these lengths in its own unit already.
  m_length = s.CADHORIVERTLEN;
  m_maxWidth = s.MAXLINEWIDTH;
  // The labels also tell OnUnitChange which unit the shown lengths are in. Set here, they already
  // match when UpdateData(false) changes the unit list, and nothing is converted.
  SetText(*this, kLengthUnitLabel, UnitName(m_unit));
  SetText(*this, kMaxWidthUnitLabel, UnitName(m_unit));
}

// Expects fields that UpdateData(true) has just accepted; it checks nothing itself. It changes
// only the dialog's own record.
void CVectSettingsDlg::FieldsToRecord() {
  CBatchSettings& s = m_settings;
  s.path = m_path;
  s.GAP = m_gap;
  s.OUTRASTER = m_outRaster;
  s.CNVTYPE = m_layerSplit;
  s.OUTTYPE = m_outType;
  // The layer widths are kept in the record's unit: a new unit takes them along.
  const int unit = m_unit == 1 ? 1 : 0;
  // Must come before CNVUNIT is overwritten, as that still names the unit the widths are in. From
  // mm to inch, 25.4 becomes about 1; with the unit unchanged the widths stay as they are.
  for (double& width : s.LAYERWIDTH) width = ConvertLength(width, s.CNVUNIT, unit);
  s.CNVUNIT = static_cast<std::uint8_t>(unit);
  s.CADHORIVERT = m_cadHoriVert;
  s.CADHORIVERTANG = m_angle;
  s.CNVSMOOTH = m_precision;
  s.CNVMODE = static_cast<std::uint8_t>(m_mode);
  s.POLYCUT = m_polyCut;
  s.POLYCUTNUM = m_vertexCount;
  s.OUTBLOCK = m_outBlock;
  s.CADHORIVERTLEN = m_length;
  s.MAXLINEWIDTH = m_maxWidth;
  // The other formats store 0 even if the box is checked, because UpdateEnabling only greys it and
  // leaves the check mark.
  s.ENABLELAYER = m_outType == kOutR14Dxf || m_outType == kOutR14Dwg ? m_enableLayer : 0;
}

// Reading stops at the first refused value and returns false. Fields read before it have then
// changed already, but the record has not, since callers go on to FieldsToRecord only after true.
bool CVectSettingsDlg::UpdateData(bool save) {
  auto check = [this](unsigned id) { return Item<QCheckBox>(*this, id); };
  auto list = [this](unsigned id) { return Item<QComboBox>(*this, id); };
  const std::pair<unsigned, std::int32_t*> firstChecks[] = {
      {kGapCheck, &m_gap}, {kHoriVertCheck, &m_cadHoriVert}, {kOutRasterCheck, &m_outRaster}};
  const std::pair<unsigned, std::int32_t*> lists[] = {
      {kLayerSplitList, &m_layerSplit}, {kOutTypeList, &m_outType}, {kUnitList, &m_unit}};
  const std::pair<unsigned, std::int32_t*> lastChecks[] = {{kEnableLayerCheck, &m_enableLayer},
                                                           {kPolyCutCheck, &m_polyCut}};
  if (!save) {
    for (const auto& [id, value] : firstChecks) check(id)->setChecked(*value != 0);
    for (const auto& [id, value] : lists) list(id)->setCurrentIndex(*value);
    SetText(*this, kAngleEdit, RealText(m_angle));
    SetText(*this, kLengthEdit, RealText(m_length));
    SetText(*this, kPrecisionEdit, std::to_string(m_precision));
    SetText(*this, kMaxWidthEdit, RealText(m_maxWidth));
    SetText(*this, kCnvPathEdit, m_path);
    Item<QRadioButton>(*this, kCadModeRadio)->setChecked(m_mode == 0);
    Item<QRadioButton>(*this, kMapModeRadio)->setChecked(m_mode == 1);
    for (const auto& [id, value] : lastChecks) check(id)->setChecked(*value != 0);
    SetText(*this, kPolyCutNumEdit, std::to_string(m_vertexCount));
    check(kOutBlockCheck)->setChecked(m_outBlock != 0);
    return true;
  }
  for (const auto& [id, value] : firstChecks) *value = check(id)->isChecked() ? 1 : 0;
  // The lists are read before the lengths because the range depends on m_unit: 0.005 to 5000 in
  // inch, 0.127 to 126999.995 in mm.
  for (const auto& [id, value] : lists) *value = list(id)->currentIndex();
  // Lengths lie between 1 and 1,000,000 pixels at 200 dpi in the unit chosen now.
  const UnitRange range = GetUnitRange(m_unit == 1 ? quillarc::kUnitInch : quillarc::kUnitMm);
  if (!ExchangeReal(*this, kAngleEdit, &m_angle, 0.0, 45.0)) return false;
  if (!ExchangeReal(*this, kLengthEdit, &m_length, range.min, range.max)) return false;
  if (!ExchangeInt(*this, kPrecisionEdit, &m_precision, 1, 9)) return false;
  if (!ExchangeReal(*this, kMaxWidthEdit, &m_maxWidth, range.min, range.max)) return false;
  m_path = TextOf(*this, kCnvPathEdit);
  m_mode = Item<QRadioButton>(*this, kCadModeRadio)->isChecked()   ? 0
           : Item<QRadioButton>(*this, kMapModeRadio)->isChecked() ? 1
                                                                   : -1;
  for (const auto& [id, value] : lastChecks) *value = check(id)->isChecked() ? 1 : 0;
  if (!ExchangeInt(*this, kPolyCutNumEdit, &m_vertexCount, 2, 2147483647)) return false;
  m_outBlock = check(kOutBlockCheck)->isChecked() ? 1 : 0;
  return true;
}

void CVectSettingsDlg::UpdateEnabling() {
  const bool cad = Item<QRadioButton>(*this, kCadModeRadio)->isChecked();
  // Index 3 splits by line width, the choice the layer dialog's width classes belong to. The
  // format test below covers the two R14 entries, 0 and 1, as FieldsToRecord does.
  GetDlgItem(kLayerButton)->setEnabled(cad && Item<QComboBox>(*this, kLayerSplitList)->currentIndex() == 3);
  GetDlgItem(kEnableLayerCheck)->setEnabled(Item<QComboBox>(*this, kOutTypeList)->currentIndex() < 2);
  GetDlgItem(kPolyCutNumEdit)->setEnabled(Item<QCheckBox>(*this, kPolyCutCheck)->isChecked());
}

void CVectSettingsDlg::OnUnitChange() {
  const int unit = Item<QComboBox>(*this, kUnitList)->currentIndex() == 1 ? 1 : 0;
  const std::string shown = qui::FromQt(Item<QLabel>(*this, kLengthUnitLabel)->text());
  // The labels name the unit of the numbers on screen. If they already agree with the list, a
  // second conversion would spoil the lengths.
  if (strcasecmp(shown.c_str(), UnitName(unit)) == 0) return;
  for (unsigned id : {kLengthEdit, kMaxWidthEdit}) {
    double value = 0;
    ParseReal(TextOf(*this, id), &value);  // no number reads as 0
    // Works on the text, not on the fields, which take the new numbers at the next
    // UpdateData(true). The old unit is the other one of the two, hence 1 - unit.
    SetText(*this, id, FixedText(ConvertLength(value, 1 - unit, unit)));
  }
  SetText(*this, kLengthUnitLabel, UnitName(unit));
  SetText(*this, kMaxWidthUnitLabel, UnitName(unit));
}

void CVectSettingsDlg::OnVertexCountLeft() {
  // The check's own message takes the focus away again: no second round meanwhile.
  if (checking_) return;
  checking_ = true;
  if (UpdateData(true)) {
    g_lastVertexCount = m_vertexCount;
  } else {
    // setChecked sends no clicked, so the edit is enabled by hand in the next step. With 40
    // accepted before, an entry of "x" ends as 40 again.
    Item<QCheckBox>(*this, kPolyCutCheck)->setChecked(true);
    GetDlgItem(kPolyCutNumEdit)->setEnabled(true);
    SetText(*this, kPolyCutNumEdit, std::to_string(g_lastVertexCount));
    m_vertexCount = g_lastVertexCount;
  }
  checking_ = false;
}

// Infinity is greater than 0 and needs its own test; a NaN already fails the comparison.
bool CVectSettingsDlg::DpiUsable() {
  // Pixels and lengths are converted at the record's resolution.
  if (m_settings.DPIVAL > 0 && std::isfinite(m_settings.DPIVAL)) return true;
  qui::MessageBox("30 から 2000 までの数字を入力してください。", "", qui::MB_OK | qui::MB_ICONEXCLAMATION);
  return false;
}

void CVectSettingsDlg::OnLoad() {
  const std::optional<std::string> file = PromptForCnv(false, InitialCnvName(TextOf(*this, kCnvPathEdit)));
  // The tests run in this order: a prompt without a result ends quietly, and the name is read only
  // once there is one.
  if (!file || RefusedSaveName(*file) || !DpiUsable()) return;
  if (!m_settings.LoadCnvFile(*file)) {
    qui::MessageBox("ファイルの読込に失敗!!", "", qui::MB_OK);
    return;
  }
  RecordToFields();
  // Has to follow RecordToFields, which sets m_path from the record's own path.
  m_path = *file;
  UpdateData(false);
  UpdateEnabling();
}

void CVectSettingsDlg::OnSave() {
  const std::string initialName = InitialCnvName(TextOf(*this, kCnvPathEdit));
  // A refused value ends the save before the prompt opens. Once accepted, the values stay in the
  // dialog's record even if the prompt gives no file.
  if (!UpdateData(true)) return;
  FieldsToRecord();
  const std::optional<std::string> file = PromptForCnv(true, initialName);
  if (!file || RefusedSaveName(*file) || !DpiUsable()) return;
  if (!m_settings.SaveCnvFile(*file)) {
    qui::MessageBox("ファイルの保存に失敗!!", "", qui::MB_OK);
    return;
  }
  m_path = *file;
  SetText(*this, kCnvPathEdit, m_path);
}

void CVectSettingsDlg::OnOK() {
  if (!UpdateData(true)) return;
  // The layer-name switch reaches the DXF writer only through the record the caller takes
  // back after OK: no conversion parameters change before.
  FieldsToRecord();
  EndDialog(qui::IDOK);
}

void CVectSettingsDlg::OnLayerSettings() {
  if (!UpdateData(true)) return;
  // The layer dialog converts its widths by the record's CNVUNIT, so a newly chosen unit has to be
  // in the record first. Cancelling there drops the layer changes but not these fields.
  FieldsToRecord();
  CLayerSettingsDlg layers(m_settings);
  if (layers.DoModal(this) == qui::IDOK) m_settings = layers.Settings();
}

CLayerSettingsDlg::CLayerSettingsDlg(const CBatchSettings& record)
    : qui::CDialog(kLayerSettingsTemplate), m_settings(record) {
  // Starting values, 4 mm, 8 mm and so on, which OnInitDialog replaces with the record's.
  for (int i = 0; i < kWidthClassCount; ++i) {
    m_colour[i] = i / 2;
    m_width[i] = (i + 1) * 4.0;
  }
}

bool CLayerSettingsDlg::OnInitDialog() {
  m_resolution = m_settings.DPIVAL;
  const CColourPenTable& table = CColourPenTable::Instance();
  for (int i = 0; i < kWidthClassCount; ++i) {
    // Indexes outside the seven colours (older files, the eighth pair) take the nearest.
    m_colour[i] = std::clamp(m_settings.LAYERCOL[i], 0, kLayerColourItems - 1);
    m_width[i] = ConvertLength(m_settings.LAYERWIDTH[i], m_settings.CNVUNIT, 0);
    auto* list = Item<QComboBox>(*this, kLayerColourList0 + static_cast<unsigned>(i));
    for (int c = 0; c < kLayerColourItems; ++c) {
      // Every second table index is the first of a colour pair: item 1 takes index 2, red.
      const std::uint32_t colour = table.Colour(2 * c);
      QPixmap swatch(32, 12);
      swatch.fill(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
      list->addItem(QIcon(swatch), QString(), static_cast<unsigned>(colour));
    }
    list->setIconSize(QSize(32, 12));
    SetText(*this, kLayerUnitLabel0 + static_cast<unsigned>(i), "mm");
  }
  UpdateData(false);
  return true;
}

bool CLayerSettingsDlg::UpdateData(bool save) {
  auto list = [this](int i) { return Item<QComboBox>(*this, kLayerColourList0 + static_cast<unsigned>(i)); };
  auto edit = [](int i) { return kLayerWidthEdit0 + static_cast<unsigned>(i); };
  if (!save) {
    for (int i = 0; i < kWidthClassCount; ++i) {
      list(i)->setCurrentIndex(m_colour[i]);
      SetText(*this, edit(i), RealText(m_width[i]));
    }
    return true;
  }
  // A list without a selection reports -1, which is stored as 0, black.
  for (int i = 0; i < kWidthClassCount; ++i) m_colour[i] = std::max(0, list(i)->currentIndex());
  double width[kWidthClassCount];
  // All widths must be numbers before any range is checked, so text in a late class is reported
  // ahead of a decrease in an early one.
  for (int i = 0; i < kWidthClassCount; ++i)
    if (!ParseReal(TextOf(*this, edit(i)), &width[i])) return RefuseField(*this, edit(i), "数値を入力してください。");
  // Each class at least as wide as the one before it (equal neighbours pass).
  const UnitRange mm = GetUnitRange(quillarc::kUnitMm);
  for (int i = 0; i < kWidthClassCount; ++i) {
    const double lower = i == 0 ? mm.min : width[i - 1];
    // Written as a negation so that a NaN is refused as well. Widths 2 and 1 fail at class 1, with
    // 2 named as the lower limit.
    if (!(width[i] >= lower && width[i] <= mm.max))
      return RefuseField(*this, edit(i),
                         RealText(lower) + " から " + RealText(mm.max) + " までの数字を入力してください。");
  }
  // Copied only after every class has passed, so a refusal leaves m_width as it was.
  std::copy(width, width + kWidthClassCount, m_width);
  return true;
}

void CLayerSettingsDlg::OnOK() {
  if (!UpdateData(true)) return;
  for (int i = 0; i < kWidthClassCount; ++i) {
    m_settings.LAYERCOL[i] = m_colour[i];
    // Back from the mm shown to the record's unit: 2 mm is stored as 0.07874 in an inch record.
    m_settings.LAYERWIDTH[i] = ConvertLength(m_width[i], 0, m_settings.CNVUNIT);
  }
  EndDialog(qui::IDOK);
}

}  // namespace plenmarch
