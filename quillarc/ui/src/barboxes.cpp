/*
 * Fills the line-width, line-type and layer boxes of the bars and passes the user's choices on. A
 * box works only once Attach has given it a combo; until then selecting and filling do nothing. Qt
 * emits activated for a user's choice but not for setCurrentIndex, so SetCurSel can bring a box in
 * step without calling the hooks back. The two hooks are shared by the whole process and may be
 * null.
 */
#include "ui/barboxes.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdio>

#include "qui/dc.h"
#include "qui/text.h"
#include "shell/displaycolors.h"
#include "shell/linetables.h"

namespace quillarc {

namespace {
LineStyleChosen gLineStyleChosen = nullptr;
LayerChosen gLayerChosen = nullptr;
}  // namespace

void SetLineStyleChosen(LineStyleChosen hook) { gLineStyleChosen = hook; }
void SetLayerChosen(LayerChosen hook) { gLayerChosen = hook; }

void CBarComboBox::Attach(QComboBox* combo, const QFont& font) {
  combo_ = combo;
  if (combo_) combo_->setFont(font);
}

// An index of -1 clears the selection; one outside the list is ignored and the old selection
// stays.
void CBarComboBox::SetCurSel(int index) {
  if (combo_ && index >= -1 && index < combo_->count()) combo_->setCurrentIndex(index);
}

int CBarComboBox::GetCurSel() const { return combo_ ? combo_->currentIndex() : -1; }
int CBarComboBox::GetCount() const { return combo_ ? combo_->count() : 0; }

void FillLineWidthNames(QComboBox* combo) {
  combo->clear();
  for (int i = 0; i < LineWidthTable().count; ++i) {
    char name[16];
    // Names count from 1 while the item data keeps the table index: i = 0 gives W01 with data 0.
    std::snprintf(name, sizeof name, "W%02d", i + 1);
    combo->addItem(qui::ToQt(name), i);
  }
}

void CLineWidthComboBox::Fill() {
  if (!combo_) return;
  FillLineWidthNames(combo_);
  SetCurSel(GetCurrentLineWidthIndex());
  QObject::connect(combo_, &QComboBox::activated, combo_, [](int index) {
    SetCurrentLineWidthIndex(index);
    // The hook runs after the new width is stored, so it can read the current value. It gets 2 for
    // a width and 1 for a line type.
    if (gLineStyleChosen) gLineStyleChosen(2);
  });
}

void FillLineTypeSamples(QComboBox* combo, int itemHeight) {
  combo->clear();
  // The minimum of 40 by 8 keeps the sample drawable in a box that has no real size yet. An item
  // height of 20 gives samples 16 pixels high with the line at y = 8.
  int width = std::max(combo->width() - 24, 40), height = std::max(itemHeight - 4, 8);
  combo->setIconSize(QSize(width, height));
  for (int type = 0; type < LineTypeTable().count; ++type) {
    // The dash pattern at 4 pixels a millimetre; the solid type draws through.
    QImage sample(width, height, QImage::Format_RGB32);
    sample.fill(Qt::white);
    qui::CDC dc(&sample);
    dc.SelectPen({qui::PS_SOLID, 1, qui::RGB(0, 0, 0)});
    int y = height / 2;
    if (type == 0) {
      dc.MoveTo(0, y);
      dc.LineTo(width - 1, y);
    } else {
      int x = 0;
      for (int k = 0; x < width; k = (k + 1) % kDashEntries) {
        // Even entries are drawn and odd ones are gaps. The minimum of one pixel makes x advance
        // even for an entry of length 0, without which the loop might not end. A length of 2.5
        // becomes 10 pixels.
        int length = std::max(1, static_cast<int>(DashLength(type, k) * 4));
        if (k % 2 == 0) {
          dc.MoveTo(x, y);
          dc.LineTo(std::min(x + length, width) - 1, y);
        }
        x += length;
      }
    }
    combo->addItem(QIcon(QPixmap::fromImage(sample)), QString(), type);
  }
}

void CLineTypeComboBox::Fill(int itemHeight) {
  if (!combo_) return;
  FillLineTypeSamples(combo_, itemHeight);
  SetCurSel(GetCurrentLineType());
  QObject::connect(combo_, &QComboBox::activated, combo_, [](int index) {
    SetCurrentLineType(index);
    if (gLineStyleChosen) gLineStyleChosen(1);
  });
}

void CLayerComboBox::Fill(const std::vector<std::string>* layerNames, const std::vector<int>* colours) {
  if (!combo_) return;
  // The box is refilled whenever the layers change, so the combo already connected is remembered;
  // connecting again would report each choice several times.
  if (connected_ != combo_) {
    QObject::connect(combo_, &QComboBox::activated, combo_, [](int index) {
      if (gLayerChosen && index >= 0) gLayerChosen(index);
    });
    connected_ = combo_;
  }
  combo_->clear();
  // The swatch fills the item's height inside a margin of 2 pixels; the style places the
  // name after it.
  const int side = std::max(combo_->height() - 4, 8);
  combo_->setIconSize(QSize(side, side));
  if (layerNames)
    for (std::size_t i = 0; i < layerNames->size(); ++i) {
      const QString name = qui::ToQt((*layerNames)[i]);
      // A layer beyond the end of the colour list is still added, by name alone, so item index and
      // layer index stay equal.
      if (!colours || i >= colours->size()) {
        combo_->addItem(name);
        continue;
      }
      const int index = std::clamp((*colours)[i], 0, kDisplayColorCount - 1);
      const ColorRef c = DisplayColors().colors[index];
      QImage swatch(side, side, QImage::Format_RGB32);
      swatch.fill(Qt::black);
      // The red component is in the low byte, so 0x0000FF is pure red. Filling from 1 leaves a
      // one-pixel black frame, and the temporary painter ends before the image is converted.
      QPainter(&swatch).fillRect(1, 1, side - 2, side - 2, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      combo_->addItem(QIcon(QPixmap::fromImage(swatch)), name);
    }
  combo_->setEnabled(layerNames && !layerNames->empty());
}

}  // namespace quillarc
