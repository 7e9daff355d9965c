/*
 * Runs the layer commands, the dialogs they open and the small picture of a single layer drawn for
 * the settings page. The settings dialog copies the layers into records of its own, works on
 * those, and writes them to the document only when OK passes, so Cancel leaves the layers as they
 * were. A fixed row of slots shows part of the records; check boxes hold the visibility of the
 * shown ones until it is stored, which has to happen before the slots are given other layers.
 * Moving and copying a selection run inside an undo record, opened before the first change and
 * finished with whether anything came of it.
 */
#include "dlglayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/cmdmanager.h"
#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "qui/cursor.h"
#include "qui/dialogkeys.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/paths.h"
#include "shell/quidevice.h"

namespace quillarc {

namespace {

// The add dialog and the settings dialog both use this id for their colour list, which is why one
// fill function serves them.
constexpr unsigned kColourList = 3280;
constexpr unsigned kAddName = 3285;
constexpr unsigned kMessageEmptyName = 50034, kMessageLongName = 50033, kMessageTooManyLayers = 50032;
// Compared with the size of the converted string, so a character that takes several bytes uses up
// several of the 40.
constexpr std::size_t kMaxNameBytes = 40;
constexpr int kColourCount = 7;

// Setting dialog controls.
constexpr unsigned kFirstButton = 3544, kFirstCheck = 3566, kScrollBar = 3602, kSettingName = 3574;
constexpr unsigned kShowAll = 3552, kHideAll = 3553;
constexpr unsigned kLayerList = 3478;

// The lowest byte is red, the next green, the next blue: 0x00FF8040 gives red 64, green 128 and
// blue 255.
QColor FromColorRef(ColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A control that is absent or not a line edit reads as an empty name, which CheckName then
// refuses.
std::string NameOf(const qui::CWnd* dialog, unsigned id) {
  const auto* edit = qobject_cast<const QLineEdit*>(dialog->GetDlgItem(id));
  return edit ? qui::FromQt(edit->text()) : std::string();
}

// The name rules of both dialogs: not empty, at most 40 bytes; otherwise the message and
// the focus back on the name.
bool CheckName(const qui::CWnd* dialog, unsigned id, const std::string& name) {
  // Zero stands for a good name. A name of exactly 40 bytes passes and one of 41 gets the message
  // for long names.
  const unsigned message = name.empty() ? kMessageEmptyName : name.size() > kMaxNameBytes ? kMessageLongName : 0;
  if (!message) return true;
  qui::MessageBoxId(message, qui::MB_OK | qui::MB_ICONEXCLAMATION);
  if (QWidget* edit = dialog->GetDlgItem(id)) edit->setFocus();
  return false;
}

}  // namespace

// Items are added in colour-number order, so an item's index is the colour number; both dialogs
// rely on this when they set or read the current index. A null list is ignored.
void FillLayerColourList(QComboBox* list) {
  if (!list) return;
  list->clear();
  // A list 24 pixels high gives 16, hence a swatch of 64 by 16; the floor of 8 keeps the pixmap
  // valid when the list is still very low.
  const int side = std::max(8, list->height() - 8);
  // Colours other than 0 are read from entry 2n of the display table, so number 3 uses entry 6.
  // The layers store their colour doubled in the same way.
  for (int n = 0; n < kColourCount; ++n) {
    // Colour number 0 is white on a dark display, black on a light one.
    const ColorRef colour =
        n == 0 ? (GetDarkBackground() ? Rgb(255, 255, 255) : Rgb(0, 0, 0)) : DisplayColors().colors[2 * n];
    QPixmap swatch(side * 4, side);
    swatch.fill(FromColorRef(colour));
    list->setIconSize(swatch.size());
    list->addItem(QIcon(swatch), QString(), static_cast<unsigned>(colour));
  }
}

// ---- add ----

CDlgLayerAdd::CDlgLayerAdd() : qui::CDialog(kLayerAddDialog) {}

// The caller's m_name and m_colour are the starting values; a colour number outside the list is
// pulled to its first or last item.
bool CDlgLayerAdd::OnInitDialog() {
  auto* list = qobject_cast<QComboBox*>(GetDlgItem(kColourList));
  FillLayerColourList(list);
  if (list) list->setCurrentIndex(std::clamp(m_colour, 0, kColourCount - 1));
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kAddName))) edit->setText(qui::ToQt(m_name));
  return true;
}

// A refused name returns before EndDialog, so the dialog stays open and neither m_name nor
// m_colour has changed. The colour handed back is the list index, which the caller doubles for the
// layer.
void CDlgLayerAdd::OnOK() {
  const std::string name = NameOf(this, kAddName);
  if (!CheckName(this, kAddName, name)) return;
  m_name = name;
  if (const auto* list = qobject_cast<const QComboBox*>(GetDlgItem(kColourList))) m_colour = list->currentIndex();
  EndDialog(1);
}

// ---- settings ----

bool CDlgLayerSetting::OnInitDialog() {
  // The list has to be filled before the Select call at the end, which picks the selected layer's
  // colour in it by index.
  FillLayerColourList(qobject_cast<QComboBox*>(GetDlgItem(kColourList)));
  m_layers.clear();
  if (m_doc)
    for (int i = 0; i < m_doc->LayerCount(); ++i) {
      const CRasterLayer* layer = m_doc->Layer(i);
      // Visibility is bit 0 of the layer's flags and the colour is halved to a list index: a
      // stored 6 becomes 3, and OnOK doubles it back to 6.
      m_layers.push_back({layer->m_flags & 1, layer->m_colour / 2, layer->m_name});
    }
  const int count = static_cast<int>(m_layers.size());
  m_viewPos = 0;
  // The last position is the start of the last page that holds a layer. If a page had 8 slots, 19
  // layers would give 16, 16 layers 8 and 5 layers 0; with no layers the result is negative, and
  // the next line raises it to 0.
  m_lastPos = count % kPageSize ? count - count % kPageSize : count - kPageSize;
  m_lastPos = std::max(m_lastPos, 0);
  if (auto* bar = qobject_cast<QScrollBar*>(GetDlgItem(kScrollBar))) {
    bar->setRange(0, m_lastPos);
    bar->setPageStep(kPageSize);
    bar->setSingleStep(kPageSize / 2);
    bar->setEnabled(m_lastPos > 0);
    // Qt sends this signal after moving the slider but before the bar's value follows. The new
    // position is therefore worked out from m_viewPos and the action, and the slider position set
    // at the end is the one the value takes.
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, bar](int action) {
      int position = m_viewPos;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: position -= kPageSize / 2; break;
        case QAbstractSlider::SliderSingleStepAdd: position += kPageSize / 2; break;
        case QAbstractSlider::SliderPageStepSub: position -= kPageSize; break;
        case QAbstractSlider::SliderPageStepAdd: position += kPageSize; break;
        // A drag is rounded down to a multiple of half a page, as the arrow steps are: with half a
        // page of 4, slider position 10 becomes 8.
        case QAbstractSlider::SliderMove: position = bar->sliderPosition() / (kPageSize / 2) * (kPageSize / 2); break;
        case QAbstractSlider::SliderToMinimum: position = 0; break;
        case QAbstractSlider::SliderToMaximum: position = m_lastPos; break;
        default: break;
      }
      ScrollTo(std::min(position, m_lastPos), false);
      // The bar shows the position the page took, not the one the toolkit computed.
      bar->setSliderPosition(m_viewPos);
    });
  }
  for (int slot = 0; slot < kPageSize; ++slot) {
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(kFirstButton + slot))) {
      button->setCheckable(true);
      QObject::connect(button, &QPushButton::clicked, button, [this, slot] {
        // Select must run before OnCheck, which compares the slot with m_selected to decide
        // whether its box has to stay ticked. Select also puts right the checked state that the
        // click itself toggled, for instance when the selected layer's button is clicked again.
        if (m_slotLayer[slot] >= 0) Select(m_slotLayer[slot]);
        OnCheck(slot);
      });
    }
    if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kFirstCheck + slot)))
      QObject::connect(check, &QCheckBox::clicked, check, [this, slot] { OnCheck(slot); });
  }
  for (auto [id, visible] : {std::pair{kShowAll, 1}, {kHideAll, 0}})
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
      QObject::connect(button, &QPushButton::clicked, button, [this, visible] { ShowAll(visible); });
  // The signal used is sent for the user's choice only, so Select can set the index without
  // writing to a record. The choice goes into the selected record at once and reaches the layer in
  // OnOK.
  if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kColourList)))
    QObject::connect(list, &QComboBox::activated, list, [this](int index) {
      if (m_selected >= 1 && m_selected <= static_cast<int>(m_layers.size()))
        m_layers[static_cast<std::size_t>(m_selected - 1)].colour = index;
    });
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kSettingName))) {
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [this] { OnNameLeft(); });
    // Enter checks the name as leaving it does; the dialog stays.
    qui::OnEnterKey(edit, [this] { OnNameLeft(); });
  }
  // The scroll is forced because m_viewPos is already 0 and the slots still have to be filled. It
  // puts the selected layer in the first slot where the range allows, and only then can Select
  // mark its button.
  ScrollTo(m_selected - 1, true);
  Select(m_selected - 1);
  return true;
}

// Copies the boxes on show into the records. Boxes of layers on other positions were stored when
// the page scrolled away, so calling this before a scroll and in OnOK covers them all; unused
// slots, marked -1, are skipped.
void CDlgLayerSetting::StoreChecks() {
  for (int slot = 0; slot < kPageSize; ++slot) {
    const int layer = m_slotLayer[slot];
    const auto* check = qobject_cast<const QCheckBox*>(GetDlgItem(kFirstCheck + slot));
    if (layer >= 0 && check) m_layers[static_cast<std::size_t>(layer)].visible = check->isChecked() ? 1 : 0;
  }
}

// Shows the records from the given position on, after clamping it to 0..m_lastPos. Without force,
// a request for the position already shown does nothing.
void CDlgLayerSetting::ScrollTo(int position, bool forced) {
  position = std::clamp(position, 0, m_lastPos);
  if (position == m_viewPos && !forced) return;
  // This must come before the slots are reassigned, or the ticks would be stored under the wrong
  // layers. A forced call skips it because the records are the newer side: ShowAll has just
  // changed them, and reading the old boxes would undo that.
  if (!forced) StoreChecks();
  m_viewPos = position;
  if (auto* bar = qobject_cast<QScrollBar*>(GetDlgItem(kScrollBar))) bar->setValue(position);
  const int count = static_cast<int>(m_layers.size());
  for (int slot = 0; slot < kPageSize; ++slot) {
    const int layer = position + slot;
    QWidget* button = GetDlgItem(kFirstButton + slot);
    auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kFirstCheck + slot));
    const bool shown = layer < count;
    // The -1 tells the click handlers, StoreChecks and RefreshButton that no layer stands behind
    // this slot.
    m_slotLayer[slot] = shown ? layer : -1;
    if (check) {
      // Setting the box from code does not send the clicked signal, so OnCheck does not run while
      // the page is being filled.
      check->setChecked(shown && m_layers[static_cast<std::size_t>(layer)].visible == 1);
      char caption[32];
      std::snprintf(caption, sizeof caption, "表示(%d)", layer + 1);
      check->setText(qui::ToQt(caption));
      check->setVisible(shown);
    }
    if (button) button->setVisible(shown);
    RefreshButton(slot);
  }
}

// Takes a 0-based index but stores m_selected 1-based. An index outside the records falls back to
// the first layer, and without layers nothing changes. Text still in the name edit is overwritten,
// not stored; OnNameLeft does the storing.
void CDlgLayerSetting::Select(int index) {
  if (index < 0 || index >= static_cast<int>(m_layers.size())) index = 0;
  if (m_layers.empty()) return;
  m_selected = index + 1;
  // All slots are refreshed because the button of the layer selected before has to lose its
  // checked state as well.
  for (int slot = 0; slot < kPageSize; ++slot) RefreshButton(slot);
  const LayerRecord& record = m_layers[static_cast<std::size_t>(index)];
  if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kColourList))) list->setCurrentIndex(record.colour);
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kSettingName))) edit->setText(qui::ToQt(record.name));
}

void CDlgLayerSetting::OnCheck(int slot) {
  auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kFirstCheck + slot));
  // The selected layer always stays visible.
  if (check && m_slotLayer[slot] >= 0 && m_slotLayer[slot] == m_selected - 1 && !check->isChecked())
    check->setChecked(true);
}

// Changes the records, including those off the page, then redraws the boxes from them. Hiding all
// of three layers with the second selected leaves the values 0, 1, 0.
void CDlgLayerSetting::ShowAll(int visible) {
  for (LayerRecord& record : m_layers) record.visible = visible;
  if (m_selected >= 1 && m_selected <= static_cast<int>(m_layers.size()))
    m_layers[static_cast<std::size_t>(m_selected - 1)].visible = 1;
  ScrollTo(m_viewPos, true);
  Select(m_selected - 1);
}

void CDlgLayerSetting::OnNameLeft() {
  if (m_selected < 1 || m_selected > static_cast<int>(m_layers.size())) return;
  // Leaving for Cancel, or with the dialog as it closes, keeps it quiet: the edit is
  // dropped with it.
  const QWidget* focus = QApplication::focusWidget();
  if ((focus && focus->property("qui.ctrlId").toUInt() == 2) || !IsWindowVisible()) return;
  LayerRecord& record = m_layers[static_cast<std::size_t>(m_selected - 1)];
  const std::string name = NameOf(this, kSettingName);
  if (!CheckName(this, kSettingName, name)) {
    // An empty name is replaced by the record's last good one, while a name that is too long stays
    // in the edit so that it can be shortened.
    if (name.empty())
      if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kSettingName))) edit->setText(qui::ToQt(record.name));
    return;
  }
  // Only the record is renamed here; the layer gets the name in OnOK.
  record.name = name;
}

// A layer is drawn on first request and then served from m_previews, keyed by layer index alone,
// so a later call with another size still gets the first picture. Drawing uses the document's
// layers, not the edited records.
const QImage& CDlgLayerSetting::Preview(int layer, QSize size) {
  auto found = m_previews.find(layer);
  if (found != m_previews.end()) return found->second;
  QImage image(size, QImage::Format_RGB32);
  image.fill(FromColorRef(DisplayColors().background));
  if (m_doc) {
    // The device context exists only inside this block, so drawing on the image has ended before
    // the image is stored.
    qui::CDC dc(&image);
    m_doc->DrawLayerPreview(&dc, qui::CRect(0, 0, size.width(), size.height()), layer);
  }
  return m_previews.emplace(layer, image).first->second;
}

// Brings one slot's button in line with the selection and its layer's picture. The icon is 14
// pixels smaller each way than the button: a button of 94 by 74 gets a picture of 80 by 60.
void CDlgLayerSetting::RefreshButton(int slot) {
  auto* button = qobject_cast<QPushButton*>(GetDlgItem(kFirstButton + slot));
  if (!button) return;
  const int layer = m_slotLayer[slot];
  button->setChecked(layer >= 0 && layer == m_selected - 1);
  if (layer < 0) {
    button->setIcon(QIcon());
    return;
  }
  const QSize size = button->size() - QSize(14, 14);
  button->setIconSize(size);
  button->setIcon(QIcon(QPixmap::fromImage(Preview(layer, size))));
}

void CDlgLayerSetting::OnOK() {
  const std::string name = NameOf(this, kSettingName);
  if (m_selected >= 1 && m_selected <= static_cast<int>(m_layers.size())) {
    // The name is checked again because the edit may hold text that OnNameLeft did not accept. A
    // refusal leaves the dialog open before anything is written to the document.
    if (!CheckName(this, kSettingName, name)) return;
    m_layers[static_cast<std::size_t>(m_selected - 1)].name = name;
  }
  StoreChecks();
  if (m_doc) {
    for (int i = 0; i < static_cast<int>(m_layers.size()) && i < m_doc->LayerCount(); ++i) {
      const LayerRecord& record = m_layers[static_cast<std::size_t>(i)];
      CRasterLayer* layer = m_doc->Layer(i);
      // Only bit 0 is replaced; the layer's other flag bits keep their values.
      layer->m_flags = (layer->m_flags & ~1) | (record.visible ? 1 : 0);
      // Figures are reassigned only when the layer's colour differs from the record, so confirming
      // without a colour change does not touch them.
      if (layer->m_colour != record.colour * 2) {
        layer->m_colour = record.colour * 2;
        m_doc->m_figures.ReassignLayerAttr(i, layer->m_colour);
      }
      layer->SetName(record.name);
    }
    // OK marks the document as modified even when the records match the layers.
    m_doc->SetModifiedFlag(1);
    NotifyLayerTableChanged();
  }
  EndDialog(1);
}

// ---- one layer ----

bool CDlgLayerName::OnInitDialog() {
  if (QWidget* widget = GetWidget()) widget->setWindowTitle(qui::ToQt(m_caption));
  // Names are added in the order the document gives them, and the chosen index is used as the
  // layer index afterwards, so the list must not be sorted or filtered.
  if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kLayerList))) {
    if (m_doc)
      for (const std::string& name : m_doc->LayerNames()) list->addItem(qui::ToQt(name));
    // The caller's choice is shown when it names a layer.
    list->setCurrentIndex(m_selection >= 0 && m_selection < list->count() ? m_selection : 0);
  }
  return true;
}

void CDlgLayerName::OnOK() {
  // An empty list gives -1 here, so a caller has to check that the index names a layer before
  // using it.
  if (const auto* list = qobject_cast<const QComboBox*>(GetDlgItem(kLayerList))) m_selection = list->currentIndex();
  EndDialog(1);
}

// ---- the document's preview of one layer ----

void CImgPDoc::DrawLayerPreview(qui::CDC* dc, const qui::CRect& rect, int index) {
  CRasterLayer* layer = Layer(index);
  int pageWidth = 0, pageHeight = 0;
  GetPageSize(&pageWidth, &pageHeight);
  // These tests also keep the scale from being divided by zero or becoming zero; they come before
  // any state has been changed, so returning here needs no restoring.
  if (!layer || pageWidth <= 0 || pageHeight <= 0 || rect.Width() <= 0 || rect.Height() <= 0) return;
  QuiDevice device(dc);
  CDrawContext context;
  context.m_view = Views().empty() ? nullptr : dynamic_cast<CImgPView*>(Views().front());
  context.m_dc = &device;
  // The smaller ratio keeps the whole page inside the rectangle, centred on the spare side. A page
  // of 200 by 100 in a square of 100 gets scale 0.5, so it is drawn 100 by 50 with left 0 and top
  // 25.
  const double scale =
      std::min(rect.Width() / static_cast<double>(pageWidth), rect.Height() / static_cast<double>(pageHeight));
  context.m_scaleX = context.m_scaleY = scale;
  const int w = static_cast<int>(pageWidth * scale), h = static_cast<int>(pageHeight * scale);
  const int left = rect.left + (rect.Width() - w) / 2, top = rect.top + (rect.Height() - h) / 2;
  context.m_page = {left, top, left + w, top + h};
  context.m_imgPerDevX = m_pixPerMmX / scale;
  context.m_imgPerDevY = m_pixPerMmY / scale;
  // Only this layer, without guide lines.
  std::vector<int> flags;
  // From here until the last loop, the real flags exist only in this vector. A return added in
  // between would leave the other layers hidden, and a change in the layers' order or number would
  // give flags back to the wrong ones.
  for (auto& each : m_layers) {
    flags.push_back(each->m_flags);
    each->m_flags = each.get() == layer ? 1 : 0;
  }
  const int guides = m_figures.m_guidesShown;
  m_figures.m_guidesShown = 0;
  layer->DrawInView(&context);
  DrawFigures(&context, true);
  DrawFigures(&context, false);
  m_figures.m_guidesShown = guides;
  for (std::size_t i = 0; i < m_layers.size(); ++i) m_layers[i]->m_flags = flags[i];
}

// ---- the layer commands ----

namespace {

constexpr unsigned kDeleteLayer = 33780, kCurrentLayer = 33781, kAddLayer = 33782, kMoveToLayer = 33783,
                   kCopyToLayer = 33784, kLayerImages = 33785;

// The selected figures (guide lines left out) take the layer and its colour, which becomes
// the current layer; one undo step.
void MoveFiguresToLayer(CImgPDoc* doc, int target) {
  // Guide lines leave the selection even when the record cannot be created and nothing is moved.
  doc->m_figures.DeselectGuideLines(&doc->m_selection);
  if (!doc->m_undo.CreateRecord(UndoLayerMove, nullptr, 0)) return;
  doc->SetCurrentLayer(target, 0);
  const int colour = doc->Layer(target)->m_colour;
  int index = -1;
  for (CFigure* fig = doc->m_figures.FirstSelected(&index); fig; fig = doc->m_figures.NextSelected(&index)) {
    fig->SetLayer(target);
    fig->SetColour(colour);
  }
  doc->m_undo.FinishRecord(1);
}

// Clones of the selected figures (guide lines left out) on the layer, with its colour,
// appended as the new selection; one undo step.
void CopyFiguresToLayer(CImgPDoc* doc, int target) {
  doc->m_figures.DeselectGuideLines(&doc->m_selection);
  if (!doc->m_undo.CreateRecord(UndoLayerCopy, nullptr, 0)) return;
  CFigGroup copies;
  PageSize page;
  doc->GetPageSize(&page.width, &page.height);
  // The clones are made while the originals are still selected; clearing the selection first would
  // leave nothing to copy. The paste then selects the clones.
  doc->m_figures.CopySelectedToLayer(page, target, doc->Layer(target)->m_colour, &copies);
  doc->ClearFigureSelection();
  // The record keeps the pasted copies, the new selection, for its redo.
  const int pasted =
      copies.GetCount() > 0 && doc->m_figures.PasteGroup(nullptr, &doc->m_selection, 1, doc->m_minSelHalfSize, copies);
  // With no copies, or a paste that fails, the record is finished with 0.
  doc->m_undo.FinishRecord(pasted ? 1 : 0);
}

// The speckle selection of a running size filter leaves the current layer (before the
// raster changes layer) and starts on it again once the raster is in place.
void PauseSizeFilter(CImgPDoc* doc) {
  if (doc->m_filterSelect && doc->m_selectionMode == 0) doc->SwitchSpeckleFilter(0);
}
void ResumeSizeFilter(CImgPDoc* doc) {
  if (doc->m_filterSelect && doc->m_selectionMode == 0) doc->SwitchSpeckleFilter(1);
}

// The current layer's raster selection erased there and pasted into the layer at the
// same place; the layer becomes current with nothing selected; one undo step.
void MoveRasterToLayer(CImgPDoc* doc, int target) {
  const int source = doc->m_currentLayer;
  CRasterLayer* from = doc->Layer(source);
  CRasterLayer* to = doc->Layer(target);
  gExtents bounds{};
  // The bounds are read before the erase, while the selection is still there to measure; their
  // xmin and ymax corner is where the paste goes. Moving to the same layer stops here too.
  if (target == source || !from || !to || !from->GetImageBounds(&bounds)) return;
  if (!doc->m_undo.CreateRecord(UndoRasterLayerMove, &target, 0)) return;
  const bool filter = doc->m_filterSelect && doc->m_selectionMode == 0;
  // This comes before the change of layer because it works on the source's selection. If it fails,
  // the record is finished with 0 and the current layer stays.
  if (!from->SaveAndErase()) {
    doc->m_undo.FinishRecord(0);
    return;
  }
  if (filter) from->EraseSelection();
  from->SelectAll(1, 1);
  PauseSizeFilter(doc);
  doc->SetCurrentLayer(target, 0);
  const int pasted = to->PasteImageFileAt(CDPoint(bounds.xmin, bounds.ymax), RasterSnapshotPath());
  doc->m_undo.FinishRecord(pasted);
  doc->ClearRasterSelection();
  ResumeSizeFilter(doc);
}

// The current layer's raster selection pasted into the layer at the same place, the
// original staying where it is; the layer becomes current with nothing selected on any
// layer; one undo step.
void CopyRasterToLayer(CImgPDoc* doc, int target) {
  // Unlike the move, this does not turn away a target equal to the current layer.
  CRasterLayer* from = doc->Layer(doc->m_currentLayer);
  gExtents bounds{};
  if (!from || !doc->Layer(target) || !from->GetImageBounds(&bounds)) return;
  if (!doc->m_undo.CreateRecord(UndoRasterLayerCopy, &target, 0)) return;
  const CDPoint at(bounds.xmin, bounds.ymax);
  const std::string& snapshot = RasterSnapshotPath();
  PauseSizeFilter(doc);
  // The record's save of the target's page took the engine's pick from this layer: the
  // selection is written and pasted back in place, picked again.
  int pasted = from->SaveSelectionToTemp() && from->PasteImageFileAt(at, snapshot);
  from->SelectAll(1, 1);
  doc->SetCurrentLayer(target, 0);
  CRasterLayer* to = doc->Layer(target);
  pasted = pasted && to->PasteImageFileAtNoReselect(at, snapshot);
  for (int i = 0; i < doc->LayerCount(); ++i) doc->Layer(i)->SelectAll(1, 1);
  doc->m_undo.FinishRecord(pasted);
  // A paste that is not picked again cannot be deselected before the record's save has
  // emptied the selection image; only then does the layer stop reporting a selection.
  doc->ClearRasterSelection();
  ResumeSizeFilter(doc);
}

}  // namespace

void COpCmdManager::OnLayerCommand(unsigned id) {
  CImgPDoc* doc = m_document;
  if (!doc) return;
  switch (id) {
    case kAddLayer: {
      if (doc->LayerCount() >= kMaxLayers) {
        qui::MessageBoxId(kMessageTooManyLayers, qui::MB_OK | qui::MB_ICONERROR);
        return;
      }
      CDlgLayerAdd dialog;
      char name[24];
      // The suggested name counts from the number of layers: with three layers it is LAYER4.
      std::snprintf(name, sizeof name, "LAYER%d", doc->LayerCount() + 1);
      dialog.m_name = name;
      if (dialog.DoModal(nullptr) != 1) return;
      doc->ClearSelection(1);
      // The index is kept so that the layer current before the addition is made current again
      // after it.
      const int current = doc->m_currentLayer;
      if (doc->AddLayer(dialog.m_name, dialog.m_colour * 2, 1)) doc->SetCurrentLayer(current, 1);
      return;
    }
    case kLayerImages: {
      CDlgLayerSetting dialog;
      dialog.m_doc = doc;
      dialog.m_selected = doc->m_currentLayer + 1;
      if (dialog.DoModal(nullptr) != 1) return;
      // The layer last selected in the dialog becomes the current one; m_selected is 1-based,
      // hence the subtraction.
      if (dialog.m_selected - 1 != doc->m_currentLayer) {
        doc->SetCurrentLayer(dialog.m_selected - 1, 0);
        doc->ClearSelection(0);
      }
      doc->UpdateAllViews(nullptr);
      return;
    }
    default: break;
  }
  // The remaining commands share one chooser, which starts on the current layer and differs only
  // in its title.
  CDlgLayerName dialog;
  dialog.m_doc = doc;
  dialog.m_selection = doc->m_currentLayer;
  switch (id) {
    case kDeleteLayer: dialog.m_caption = "ﾚｲﾔ削除"; break;
    case kMoveToLayer: dialog.m_caption = "ﾚｲﾔ移動"; break;
    case kCopyToLayer: dialog.m_caption = "ﾚｲﾔｺﾋﾟｰ"; break;
    default: dialog.m_caption = "ｱｸﾃｨﾌﾞﾚｲﾔ設定"; break;
  }
  if (dialog.DoModal(nullptr) != 1 || !doc->Layer(dialog.m_selection)) return;
  if (id == kMoveToLayer || id == kCopyToLayer) {
    const int target = dialog.m_selection;
    // The wait cursor is created for a copy only and lasts until this block returns.
    std::optional<qui::CWaitCursor> wait;
    if (id == kCopyToLayer) wait.emplace();
    doc->SetModifiedFlag(1);
    // Mode 1 means figures are selected; in other modes the raster selection is moved or copied.
    const bool figures = doc->m_selectionMode == 1;
    if (id == kMoveToLayer)
      figures ? MoveFiguresToLayer(doc, target) : MoveRasterToLayer(doc, target);
    else
      figures ? CopyFiguresToLayer(doc, target) : CopyRasterToLayer(doc, target);
    // After a copy the target becomes current even if the copy returned early, for example because
    // no record could be created. A move that returns early keeps the current layer.
    if (id == kCopyToLayer) doc->SetCurrentLayer(target, 0);
    doc->UpdateAllViews(nullptr);
    return;
  }
  if (id == kCurrentLayer) {
    doc->ClearSelection(0);
    doc->SetCurrentLayer(dialog.m_selection, 1);
    return;
  }
  // In UTF-8 the fixed text takes 87 bytes, so a name of 40 bytes makes 127 and fits; snprintf
  // would cut a longer one.
  char question[160];
  std::snprintf(question, sizeof question, "レイヤ「%s」とそのレイヤに属するオブジェクトを削除しますか？",
                doc->Layer(dialog.m_selection)->m_name);
  if (qui::MessageBox(question, std::string(), qui::MB_YESNO | qui::MB_ICONWARNING) != qui::IDYES) return;
  doc->DeleteLayer(dialog.m_selection, 1);
  doc->UpdateAllViews(nullptr);
}

// Without a document the count is 0, which disables the commands that need layers and stops the
// move and copy test before it uses the null pointer.
void COpCmdManager::OnUpdateLayerCommand(qui::CCmdUI* ui) {
  const int count = m_document ? m_document->LayerCount() : 0;
  switch (ui->m_nID) {
    // The command is still enabled at exactly kMaxLayers, where choosing it brings up the message
    // about too many layers.
    case kAddLayer: ui->Enable(m_document && count < kMaxLayers + 1); break;
    case kLayerImages: ui->Enable(count >= 1); break;
    case kMoveToLayer:
    case kCopyToLayer:
      ui->Enable(count > 1 && m_document->HasSelection(m_document->m_currentLayer, true));
      break;
    default: ui->Enable(count > 1); break;
  }
}

}  // namespace quillarc
